// testserver/tsspl.h
//
// EXECUTE PROCEDURE and EXECUTE FUNCTION of the procedures in the catalog, with the part of the
// stored procedure language that tests need: DEFINE, LET, RETURN (one or several values, WITH
// RESUME for several rows), IF / ELIF / ELSE, FOR var = a TO b [STEP c], and single SQL
// statements that use the procedure's variables. Every expression and statement runs on SQLite
// through the rewriter, with the variables bound as parameters. The rows a routine returns are
// its result; routines without RETURNING have none.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "testserver/tsengine.h"
#include "testserver/tsrewrite.h"
#include "testserver/tsvalues.h"

struct sqlite3;

namespace ifxtest {

struct SplContext {
    sqlite3* db = nullptr;
    const RewriteSettings* settings = nullptr;
    const ValueOptions* values = nullptr;
};

// The statement of an EXECUTE PROCEDURE or EXECUTE FUNCTION text, or null: with error.sqlcode set
// for an unknown routine (-674, also for the wrong number of arguments) or a faulty text, with it
// 0 when the text is no such call.
std::unique_ptr<PreparedStatement> prepareRoutineCall(std::string_view text, const std::vector<Token>& tokens,
                                                      const SplContext& context, SqlError& error);

}  // namespace ifxtest
