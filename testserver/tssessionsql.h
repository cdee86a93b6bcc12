// testserver/tssessionsql.h
//
// SQL statements the session answers without touching data: SET ISOLATION (every level the
// client sends, cursor stability included), SET LOCK MODE, BEGIN, COMMIT and ROLLBACK WORK
// given as text, and the lost-connection hook SET ENVIRONMENT ifx_test_drop. Their descriptions
// have no columns and their execution reports no rows.
#pragma once

#include <memory>
#include <string>

#include "testserver/tsengine.h"
#include "testserver/tsscript.h"

namespace ifxtest {

// Lower case with runs of blanks folded into one and no blanks at either end.
std::string normalizedSql(const std::string& text);

// The statement when the text is one of the above; null otherwise. A SET ISOLATION naming no
// known level sets error to a syntax error and returns null.
std::unique_ptr<PreparedStatement> prepareSessionStatement(const std::string& text, SqlError& error);

enum class DropStatement {
    NotOne,
    Malformed,
    Valid
};
// SET ENVIRONMENT ifx_test_drop 'ELEMENT [N [BYTES]]': once executed, the Nth request (default
// the first) holding ELEMENT (a trace name or a number) that arrives on another connection of
// the server ends that connection: at once, unanswered, or with BYTES given after running it and
// sending the first BYTES bytes of its reply. The fault goes to `out` (sparing no connection yet).
DropStatement parseDropStatement(const std::string& text, Fault& out);

}  // namespace ifxtest
