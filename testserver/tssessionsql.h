// testserver/tssessionsql.h
//
// SQL statements the session answers without touching data: SET ISOLATION (every level the
// client sends, cursor stability included), SET LOCK MODE, and BEGIN, COMMIT and ROLLBACK WORK
// given as text. Their descriptions have no columns and their execution reports no rows.
#pragma once

#include <memory>
#include <string>

#include "testserver/tsengine.h"

namespace ifxtest {

// Lower case with runs of blanks folded into one and no blanks at either end.
std::string normalizedSql(const std::string& text);

// The statement when the text is one of the above; null otherwise. A SET ISOLATION naming no
// known level sets error to a syntax error and returns null.
std::unique_ptr<PreparedStatement> prepareSessionStatement(const std::string& text, SqlError& error);

}  // namespace ifxtest
