// testserver/tsdatabase.cpp
//
// The database list and the data folder's databases.conf.
#include "testserver/tsdatabase.h"

#include <fstream>
#include <sstream>

namespace ifxtest {

DatabaseRegistry::DatabaseRegistry(const IfxTestServer::Options& options)
    : databases_(options.databases), dataDir_(options.dataDir)
{
    if (databases_.empty()) {
        databases_.push_back(Database{.name = "testdb"});
        databases_.push_back(Database{.name = "ansidb", .ansi = true});
        databases_.push_back(Database{.name = "utf8db", .locale = "en_US.utf8"});
    }
}

bool DatabaseRegistry::prepare(std::string& error)
{
    if (!dataDir_.empty()) {
        std::ifstream conf(dataDir_ + "/databases.conf");
        std::string line;
        for (int number = 1; conf && std::getline(conf, line); ++number) {
            std::istringstream words(line);
            Database db;
            if (!(words >> db.name) || db.name[0] == '#')
                continue;
            for (std::string word; words >> word;) {
                if (word == "ansi")
                    db.ansi = true;
                else if (word.rfind("locale=", 0) == 0 && word.size() > 7)
                    db.locale = word.substr(7);
                else {
                    error = dataDir_ + "/databases.conf line " + std::to_string(number) +
                            ": unknown word " + word;
                    return false;
                }
            }
            if (!find(db.name))
                databases_.push_back(db);
        }
    }
    if (!find("sysmaster"))
        databases_.push_back(Database{.name = "sysmaster"});
    return true;
}

const Database* DatabaseRegistry::find(const std::string& name) const
{
    for (const Database& db : databases_)
        if (db.name == name)
            return &db;
    return nullptr;
}

}  // namespace ifxtest
