// framework/baseexec.cpp
//
// The execution engine: SQLExecDirect, SQLExecute and SQLRowCount over the driver's hooks
// executeOnServer and getRowsAffected; SQLExecDirect's text goes through the prepare pipeline
// (baseprepare.cpp) as SQLPrepare's does. A successful execution leaves the
// statement EXECUTED, or CURSOR_OPEN with a cursor name when it has result columns; a failed
// SQLExecDirect resets the statement, a failed SQLExecute keeps the preparation.
// Parameter values, parameter arrays and data at execution join the engine with the parameter
// work; until then a statement with markers is refused as unbound (07002).
#include <climits>
#include <string>
#include <string_view>

#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/baseerr.h"
#include "framework/basesql.h"
#include "framework/basestmt.h"
#include "framework/basestring.h"
#include "resources/tzmessageids.h"

namespace {
constexpr std::uint16_t kKindParameterCount = 15;  // 07002
constexpr std::uint32_t kWorkAround2CloseOpenCursor = 0x10000;
}  // namespace

int BaseStatement::runExecution()
{
    // No value can be bound yet: a marker without a bound parameter is 07002 with its number.
    if (parameterCount != 0 && ipd().count() == 0) {
        if (ZoError* e = postErrorMessage(kKindParameterCount, kMsgParameterNotBound))
            e->addIntParam(1);
        return 1;
    }
    if (connection_.beginTransactionIfNeeded() != 0)
        return 1;
    rowsAffected = 0;
    if (executeOnServer() != 0)
        return 1;
    if (resultColumnCount > 0) {
        cursorState_ = BaseCursorState::CursorOpen;
        resetFetchState();
        if (cursorName().empty())
            makeDefaultCursorName();
        return 0;
    }
    cursorState_ = BaseCursorState::Executed;
    const SQLLEN count = getRowsAffected();
    rowsAffected = count < 0 || count > INT_MAX ? -1 : count;
    return 0;
}

SQLRETURN BaseStatement::execDirect(SQLCHAR* statementText, SQLINTEGER textLength)
{
    BaseStatementCall call(*this, SQL_API_SQLEXECDIRECT);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (!statementText) {
        postError(kKindNullPointer);
        return call.exit(SQL_ERROR);
    }
    if (!BaseInString::isValidLength(statementText, textLength)) {
        postError(kKindInvalidLength);
        return call.exit(SQL_ERROR);
    }
    std::string converted;
    std::string_view text;
    if (connectionText(statementText, textLength, converted, text) != 0)
        return call.exit(SQL_ERROR);
    if (cursorState_ == BaseCursorState::CursorOpen &&
        !(connection_.options().workArounds2 & kWorkAround2CloseOpenCursor)) {
        postError(kKindInvalidCursorState);
        return call.exit(SQL_ERROR);
    }
    if (cursorState_ != BaseCursorState::Allocated && resetStatement(false, false) != 0)
        return call.exit(SQL_ERROR);
    forgetPreparation();
    kind_ = BaseStatementKind::ExecutedDirect;
    BaseSqlString sql(connection_.narrowEncoding());
    if (sql.assign(text, connection_.narrowEncoding()) != 0)
        return call.exit(SQL_ERROR);
    if (prepareStatementText(sql) != 0 || runExecution() != 0) {
        resetStatement(false, false);
        return call.exit(SQL_ERROR);
    }
    return call.exit(SQL_SUCCESS);
}

SQLRETURN BaseStatement::execute()
{
    BaseStatementCall call(*this, SQL_API_SQLEXECUTE);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (kind_ != BaseStatementKind::Prepared) {
        postError(kKindSequenceError);
        return call.exit(SQL_ERROR);
    }
    if (cursorState_ == BaseCursorState::CursorOpen) {
        postError(kKindInvalidCursorState);
        return call.exit(SQL_ERROR);
    }
    statementType = preparedType_;
    objectType = preparedObjectType_;
    return call.exit(runExecution() == 0 ? SQL_SUCCESS : SQL_ERROR);
}

SQLRETURN BaseStatement::rowCount(SQLLEN* count)
{
    BaseStatementCall call(*this, SQL_API_SQLROWCOUNT);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (cursorState_ != BaseCursorState::Executed && cursorState_ != BaseCursorState::CursorOpen) {
        postError(kKindSequenceError);
        return call.exit(SQL_ERROR);
    }
    if (count)
        *count = resultColumnCount > 0 ? -1 : rowsAffected;
    return call.exit(SQL_SUCCESS);
}
