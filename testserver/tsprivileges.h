// testserver/tsprivileges.h
//
// Privileges and synonyms in the system catalog: GRANT and REVOKE of table privileges
// (systabauth: eight letters s u * i d x a r, upper case when grantable, "*" when the grantee
// holds column privileges), of column privileges (syscolauth: s u r) and of database privileges
// (sysusers: CONNECT, RESOURCE, DBA); CREATE [PUBLIC | PRIVATE] SYNONYM and DROP SYNONYM
// (systables with tabtype 'P' or 'S', syssyntable). The rewriter resolves synonyms in statements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testserver/tsddl.h"

namespace ifxtest {

// The statement of a GRANT, REVOKE, CREATE SYNONYM or DROP SYNONYM text, or null as prepareDdl.
std::unique_ptr<PreparedStatement> preparePrivileges(std::string_view text, const std::vector<Token>& tokens,
                                                     const DdlContext& context, SqlError& error);

// What a new table of a database that is not ANSI grants PUBLIC: "su-idx--", by its owner.
bool grantDefaultPrivileges(sqlite3* db, std::int64_t tabid, const std::string& owner, std::string& error);

// The table a synonym stands for, or empty when the name is no synonym.
std::string synonymBase(sqlite3* db, const std::string& name);

}  // namespace ifxtest
