// testserver/tsdatabase.cpp
//
// The database list, the data folder's databases.conf, the SQLite databases behind each name and
// the sysmaster database.
#include "testserver/tsdatabase.h"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <fstream>
#include <sstream>

#include "testserver/tscatalog.h"
#include "testserver/tsddl.h"
#include "testserver/tsengine.h"
#include "testserver/tstoken.h"

namespace ifxtest {

namespace {

// The version number after "Version " in the banner, as major * 100 + minor; 940 when none.
int bannerVersion(const std::string& banner)
{
    // "Version 9.51" gives 9 * 100 + 51 = 951, and text after the minor digits is ignored. When no
    // dot follows the major number the result is 940 as well; a dot without digits after it leaves
    // minor at 0.
    std::size_t at = banner.find("Version ");
    if (at == std::string::npos)
        return 940;
    const char* p = banner.data() + at + 8;
    const char* end = banner.data() + banner.size();
    int major = 0, minor = 0;
    auto r = std::from_chars(p, end, major);
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != '.')
        return 940;
    std::from_chars(r.ptr + 1, end, minor);
    return major * 100 + minor;
}

// A path as the path part of an SQLite file: URI.
std::string uriPath(const std::string& path)
{
    std::string out;
    for (char c : path) {
        // These three would start an escape, the query or the fragment of the URI. '?' is 0x3f, so
        // it becomes "%3f".
        if (c == '%' || c == '?' || c == '#') {
            static constexpr char digits[] = "0123456789abcdef";
            out += '%';
            out += digits[static_cast<unsigned char>(c) >> 4];
            out += digits[c & 15];
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Counts registries over the whole process, so that two servers in one process get different
// prefixes and do not share their in-memory databases.
std::atomic<unsigned> registryCount{0};

}  // namespace

DatabaseRegistry::DatabaseRegistry(const IfxTestServer::Options& options, const std::string& banner)
    : databases_(options.databases), dataDir_(options.dataDir)
{
    if (databases_.empty()) {
        databases_.push_back(Database{.name = "testdb"});
        databases_.push_back(Database{.name = "ansidb", .ansi = true});
        databases_.push_back(Database{.name = "utf8db", .locale = "en_US.utf8"});
    }
    // The leading slash matters: SQLite's memdb VFS shares a database between the connections of a
    // process only when its name starts with "/".
    prefix_ = "/ifxtestd-" + std::to_string(::getpid()) + "-" + std::to_string(++registryCount);
    // A banner without a version counts as 940 and so gets the long limit, while shortBooleans_
    // needs exactly 951.
    lvarcharMax_ = bannerVersion(banner) >= 940 ? 32739 : 2048;
    shortBooleans_ = bannerVersion(banner) == 951;
}

DatabaseRegistry::~DatabaseRegistry()
{
    // Closing the last connection to an in-memory database discards its data.
    for (sqlite3* db : keepers_)
        sqlite3_close_v2(db);
}

bool DatabaseRegistry::prepare(std::string& error)
{
    if (!dataDir_.empty()) {
        // A missing databases.conf is no error: the stream tests false and the loop does not run.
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
                    error = dataDir_ + "/databases.conf line " + std::to_string(number) + ": unknown word " + word;
                    return false;
                }
            }
            // The name becomes part of a file name in the data folder, so it may not contain a
            // slash or begin with a dot.
            if (db.name.find('/') != std::string::npos || db.name[0] == '.') {
                error = dataDir_ + "/databases.conf line " + std::to_string(number) + ": bad name " + db.name;
                return false;
            }
            // The first entry of a name wins: a configured database keeps its settings when the
            // file lists it again.
            if (!find(db.name))
                databases_.push_back(db);
        }
    }
    // This must come before the loop below, which opens every listed database and, for sysmaster,
    // writes a row for each entry of the list.
    if (!find("sysmaster"))
        databases_.push_back(Database{.name = "sysmaster"});
    for (const Database& database : databases_) {
        sqlite3* db = open(database, error);
        if (!db)
            return false;
        // The handle is stored before the catalog is set up, so the destructor closes it even when
        // a later step fails.
        keepers_.push_back(db);
        if (!initializeCatalog(db, lvarcharMax_, error)) {
            error = database.name + ": " + error;
            return false;
        }
        if (database.name == "sysmaster" && !fillSysmaster(db, error))
            return false;
    }
    return true;
}

bool DatabaseRegistry::fillSysmaster(sqlite3* db, std::string& error)
{
    // A sysmaster kept in a data folder may have the table from an earlier run. It is created
    // through prepareDdl rather than plain SQLite DDL, so that the catalog gets its rows too.
    if (findTabid(db, "sysdbslocale") < 0) {
        static const std::string create = "create table sysdbslocale (dbs_dbsname char(128), dbs_collate char(32))";
        std::vector<Token> tokens;
        std::size_t fault = 0;
        tokenize(create, tokens, fault);
        RewriteSettings settings{.user = "informix", .database = "sysmaster"};
        TypeCatalog types(lvarcharMax_);
        SqlError failure;
        auto statement =
            prepareDdl(create, tokens, DdlContext{.db = db, .settings = &settings, .types = &types}, failure);
        ExecResult ignored;
        if (!statement || !statement->execute({}, ignored, failure)) {
            error = "sysmaster: cannot create sysdbslocale (" + std::to_string(failure.sqlcode) + ")";
            return false;
        }
    }
    // The rows are rebuilt at each start because the list of databases may differ from the one a
    // data folder was last used with.
    if (!execSql(db, "DELETE FROM sysdbslocale", error))
        return false;
    for (const Database& d : databases_) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO sysdbslocale VALUES (?1, ?2)", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, d.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, d.locale.c_str(), -1, SQLITE_TRANSIENT);
        int rc = sqlite3_step(s);
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) {
            error = sqlite3_errmsg(db);
            return false;
        }
    }
    return true;
}

const Database* DatabaseRegistry::find(const std::string& name) const
{
    // Names are compared case-sensitively. The pointer goes into databases_, so it holds only
    // until prepare() adds to the list.
    for (const Database& db : databases_)
        if (db.name == name)
            return &db;
    return nullptr;
}

std::string DatabaseRegistry::uri(const Database& database, bool catalog) const
{
    // For "testdb" in folder "data" this gives "file:data/testdb.sqlite" and
    // "file:data/testdb.catalog.sqlite". The "?vfs=memdb" part is added after escaping, so its
    // question mark keeps its meaning.
    std::string name = database.name + (catalog ? ".catalog" : "");
    if (dataDir_.empty())
        return "file:" + uriPath(prefix_ + "-" + name) + "?vfs=memdb";
    return "file:" + uriPath(dataDir_ + "/" + name + ".sqlite");
}

sqlite3* DatabaseRegistry::open(const Database& database, std::string& error) const
{
    sqlite3* db = nullptr;
    // NOMUTEX leaves out SQLite's own locking, so one connection must not be used by two threads
    // at once. The URI flag also makes ATTACH below accept a URI.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(uri(database, false).c_str(), &db, flags, nullptr) != SQLITE_OK) {
        error = database.name + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
        // SQLite usually returns a handle even when opening fails. It has to be closed, but only
        // after its message was read.
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* attach = nullptr;
    // The schema name is what lets queries say informix.systables. The file name is bound, so
    // quotes in a folder name cannot break the statement.
    sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS informix", -1, &attach, nullptr);
    std::string catalog = uri(database, true);
    sqlite3_bind_text(attach, 1, catalog.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(attach);
    sqlite3_finalize(attach);
    // SQLite keeps the foreign key setting per connection, so it is switched on at every open and
    // not once per database.
    if (rc != SQLITE_DONE || !execSql(db, "PRAGMA foreign_keys = ON", error)) {
        error = database.name + ": " + sqlite3_errmsg(db);
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

}  // namespace ifxtest
