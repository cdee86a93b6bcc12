// testserver/tsdatabase.h
//
// The databases a server offers: the configured list (or testdb, ansidb and utf8db), plus
// "sysmaster", which every server has and whose sysdbslocale table names each database's locale.
// A data folder may add databases in its databases.conf, one a line: a name, then "ansi" and/or
// "locale=<locale>".
//
// Each database is an SQLite database with a second one for its catalog: two files in the data
// folder (<name>.sqlite, <name>.catalog.sqlite) or, without one, two in-memory databases that
// every session of this server shares. The registry keeps one connection to each open for its
// whole life, so in-memory data lives as long as the server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testserver/ifxtestserver.h"

struct sqlite3;

namespace ifxtest {

class DatabaseRegistry {
public:
    DatabaseRegistry(const IfxTestServer::Options& options, const std::string& banner);
    ~DatabaseRegistry();
    DatabaseRegistry(const DatabaseRegistry&) = delete;
    DatabaseRegistry& operator=(const DatabaseRegistry&) = delete;

    bool prepare(std::string& error);
    const Database* find(const std::string& name) const;

    // A new connection to a database with its catalog attached; the caller closes it.
    sqlite3* open(const Database& database, std::string& error) const;
    // The longest LVARCHAR the server's version allows.
    std::uint32_t lvarcharMax() const { return lvarcharMax_; }
    // A 9.51 banner: the client reads BOOLEANs in their short form.
    bool shortBooleans() const { return shortBooleans_; }

private:
    std::string uri(const Database& database, bool catalog) const;
    bool fillSysmaster(sqlite3* db, std::string& error);

    std::vector<Database> databases_;
    std::string dataDir_;
    std::string prefix_;
    std::uint32_t lvarcharMax_ = 32739;
    bool shortBooleans_ = false;
    std::vector<sqlite3*> keepers_;
};

}  // namespace ifxtest
