// testserver/tsdatabase.h
//
// The databases a server offers: the configured list (or testdb, ansidb and utf8db), plus
// "sysmaster", which every server has. A data folder may add databases in its databases.conf,
// one a line: a name, then "ansi" and/or "locale=<locale>".
//
// Names are compared as given; a login naming a database that is not listed is refused.
#pragma once

#include <string>
#include <vector>

#include "testserver/ifxtestserver.h"

namespace ifxtest {

class DatabaseRegistry {
public:
    explicit DatabaseRegistry(const IfxTestServer::Options& options);

    bool prepare(std::string& error);
    const Database* find(const std::string& name) const;
    const std::vector<Database>& all() const { return databases_; }
    const std::string& dataDir() const { return dataDir_; }

private:
    std::vector<Database> databases_;
    std::string dataDir_;
};

}  // namespace ifxtest
