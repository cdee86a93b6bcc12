// testserver/tsddl.h
//
// Data definition with Informix type names: CREATE and DROP of TABLE, INDEX and VIEW. Each
// statement is parsed at prepare time (syntax errors point into the client's text) and carried
// out at execute time: the SQLite DDL and the catalog rows change together, inside a savepoint,
// so a failure leaves neither behind.
//
// Tables: SERIAL and SERIAL8 take the next number for 0 or NULL (kept per table in ts$serials,
// raised by larger explicit values); every column checks its values the way the type demands
// (range -1226, not a number -1213, too long -1207).
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "testserver/tscatalog.h"
#include "testserver/tsengine.h"
#include "testserver/tsrewrite.h"

struct sqlite3;

namespace ifxtest {

struct DdlContext {
    sqlite3* db = nullptr;
    const RewriteSettings* settings = nullptr;
    TypeCatalog* types = nullptr;
};

// The statement of a CREATE or DROP text (also GRANT, REVOKE and synonyms, tsprivileges.h), or
// null: with error.sqlcode set for a faulty one, with it 0 when the text is no DDL handled here.
std::unique_ptr<PreparedStatement> prepareDdl(std::string_view text, const std::vector<Token>& tokens,
                                              const DdlContext& context, SqlError& error);

// A statement that runs `action` inside a savepoint at execution, for catalog changes.
std::unique_ptr<PreparedStatement> makeDdlStatement(sqlite3* db, std::function<bool(SqlError&)> action);

}  // namespace ifxtest
