// testserver/tscatalog.h
//
// The system catalog of a database: the tables owned by "informix" (systables, syscolumns,
// sysindexes, sysdefaults, sysconstraints, ...) in an attached SQLite database named "informix",
// so that "informix.systables" resolves as it stands. It doubles as the server's type catalog:
// syscolumns' coltype, collength and extended_id give every column its Informix type.
//
// Catalog tables have tabids below 100 (systables itself is 1), user tables 100 and above. Rows
// are written by the DDL of tsddl.cpp in the same transaction as the DDL itself.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testserver/tstypes.h"

struct sqlite3;

namespace ifxtest {

struct ColumnDef {
    std::string name;
    IfxType type;
    char defaultKind = 0;  // sysdefaults type: 'L' literal, 'N' NULL, 'T', 'C', 'U', 'S'; 0 none
    std::string defaultText;
};

struct TableDef {
    std::string name, owner;
    char tabtype = 'T';  // 'T' table, 'V' view
    std::vector<ColumnDef> columns;
};

// Creates the catalog tables and their own rows when the attached catalog is empty.
bool initializeCatalog(sqlite3* db, std::uint32_t lvarcharMax, std::string& error);

// Adds the rows of a new table or view; tabid receives its number.
bool registerTable(sqlite3* db, const TableDef& table, std::int64_t& tabid, std::string& error);
bool unregisterTable(sqlite3* db, std::int64_t tabid, std::string& error);
// part values: column numbers, negative for descending.
bool registerIndex(sqlite3* db, const std::string& name, const std::string& owner, std::int64_t tabid, bool unique,
                   bool clustered, const std::vector<int>& parts, std::string& error);
bool unregisterIndex(sqlite3* db, const std::string& name, std::string& error);

// A constraint of table tabid: 'P' primary key, 'U' unique, 'R' referential; its index must be
// registered. constrid receives its number.
bool registerConstraint(sqlite3* db, const std::string& name, const std::string& owner, std::int64_t tabid, char type,
                        const std::string& index, std::int64_t& constrid, std::string& error);
// The primary key of table ptabid (referenced empty), or its primary or unique constraint on
// exactly the referenced columns in that order; -1 when it has none.
std::int64_t findReferencedKey(sqlite3* db, std::int64_t ptabid, const std::vector<std::string>& referenced);
// The sysreferences row of referential constraint constrid onto key `primary` of table ptabid.
bool registerReference(sqlite3* db, std::int64_t constrid, std::int64_t primary, std::int64_t ptabid, bool cascade,
                       std::string& error);

// The tabtype of a user table, view or synonym ('T', 'V', 'P', 'S'), or 0 when there is none.
char findTabtype(sqlite3* db, const std::string& name);
// The tabid of a user table or view (main schema), or -1.
std::int64_t findTabid(sqlite3* db, const std::string& name);
// The name of an index's table and whether the index exists.
bool findIndex(sqlite3* db, const std::string& name, std::int64_t& tabid);

// Columns of tables by schema and name, read from syscolumns and cached until either schema of the
// connection changes.
class TypeCatalog {
public:
    explicit TypeCatalog(std::uint32_t lvarcharMax) : lvarcharMax_(lvarcharMax) {}
    // Columns in column order; null when the table is not in the catalog.
    const std::vector<ColumnDef>* table(sqlite3* db, const std::string& schema, const std::string& name);
    const ColumnDef* column(sqlite3* db, const std::string& schema, const std::string& table,
                            const std::string& column);
    void forget() { tables_.clear(); }

private:
    void checkVersion(sqlite3* db);
    std::uint32_t lvarcharMax_;
    std::int64_t version_ = -1;
    std::map<std::string, std::vector<ColumnDef>> tables_;
};

// True for the names of the tables the catalog itself consists of.
bool isCatalogTable(const std::string& name);

// Runs one SQL text without results; false with SQLite's message.
bool execSql(sqlite3* db, const std::string& sql, std::string& error);

}  // namespace ifxtest
