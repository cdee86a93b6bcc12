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
#include "framework/baseenv.h"
#include "framework/baseerr.h"
#include "framework/basesql.h"
#include "framework/basestmt.h"
#include "framework/basestring.h"
#include "framework/basewide.h"
#include "resources/tzmessageids.h"

namespace {
constexpr std::uint16_t kKindParameterCount = 15;  // 07002
constexpr std::uint32_t kWorkAround2CloseOpenCursor = 0x10000;
constexpr std::uint32_t kWorkAroundRowCountOne = 0x8;  // an unknown row count is reported as 1
constexpr std::uint32_t kConn2JoinsUpdatable = 0x10000;  // a query over several tables may stay updatable
}  // namespace

void BaseStatement::setResultSetState()
{
    if (resultColumnCount > 0) {
        cursorState_ = BaseCursorState::CursorOpen;
        resetFetchState();
    } else {
        cursorState_ = BaseCursorState::Executed;
    }
}

int BaseStatement::putParameterSet(std::uint16_t, bool& needData)
{
    needData = false;
    // No value can be bound yet: a marker without a bound parameter is 07002 with its number.
    if (parameterCount != 0 && ipd().count() == 0) {
        if (ZoError* e = postErrorMessage(kKindParameterCount, kMsgParameterNotBound))
            e->addIntParam(1);
        return 1;
    }
    return 0;
}

int BaseStatement::executeStatement(std::uint16_t firstParameter, bool& needData, bool& rowsTouched)
{
    needData = rowsTouched = false;
    if (firstParameter == 0) {
        // A positioned statement needs its cursor open on a row that is still there.
        if (positionedStatement) {
            BaseStatement* cursor = positionedCursorStatement.load(std::memory_order_acquire);
            if (!cursor || cursor->cursorState() != BaseCursorState::CursorOpen || cursor->rowsetPosition == 0 ||
                cursor->rowsetPosition == -1) {
                postErrorMessage(kKindInvalidCursorState, kMsgCurrentOfNotPositioned);
                return 1;
            }
            if (!cursor->isCurrentRowValid()) {
                postError(kKindInvalidCursorPosition);
                return 1;
            }
        }
        if (connection_.beginTransactionIfNeeded() != 0)
            return 1;
        rowsAffected = 0;
    }
    if (putParameterSet(firstParameter, needData) != 0)
        return 1;
    if (needData)
        return 0;
    if (executeOnServer() != 0)
        return 1;
    setResultSetState();
    if (resultColumnCount > 0) {
        if (cursorName().empty())
            makeDefaultCursorName();
        return 0;
    }
    const SQLLEN count = getRowsAffected();
    if (count < 0 || rowsAffected < 0 || count > INT_MAX - rowsAffected)
        rowsAffected = -1;
    else
        rowsAffected += count;
    rowsTouched = count != 0;
    return 0;
}

// A query whose rows cannot be told apart for an update is read-only, whatever was asked.
void BaseStatement::checkQueryConcurrency()
{
    if (connection_.environment().isOdbc2() || resultColumnCount <= 0 || options.concurrency == SQL_CONCUR_READ_ONLY)
        return;
    bool readOnly = clauses.groupBy || clauses.unionSet || clauses.intersect;
    if (!readOnly) {
        bool updatable = false;
        for (SQLSMALLINT n = 1; n <= ird().count() && !updatable; ++n)
            if (const BaseIRDRecord* column = ird().irdRecord(n))
                updatable = column->updatable == SQL_ATTR_WRITE || column->updatable == SQL_ATTR_READWRITE_UNKNOWN;
        readOnly = !updatable || (clauses.multipleTables && !(connection_.flags2() & kConn2JoinsUpdatable));
    }
    if (!readOnly)
        return;
    if (options.savedConcurrency == 0)
        options.savedConcurrency = options.concurrency;
    options.concurrency = SQL_CONCUR_READ_ONLY;
    postWarning(kKindOptionChanged);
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
    bool needData = false, rowsTouched = false;
    if (prepareStatementText(sql) != 0 || executeStatement(0, needData, rowsTouched) != 0) {
        resetStatement(false, false);
        return call.exit(SQL_ERROR);
    }
    if (needData)
        return call.exit(SQL_NEED_DATA);
    checkQueryConcurrency();
    return call.exit(SQL_SUCCESS);
}

SQLRETURN BaseStatement::execDirectW(SQLWCHAR* statementText, SQLINTEGER textLength)
{
    BaseStatementCall call(*this, SQL_API_SQLEXECDIRECT, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    // The wide text becomes the connection's text here, once; the narrow operation takes it as
    // it stands.
    BaseWideArgument text;
    if (text.convert(statementText, textLength, connection_.narrowEncoding()) != 0)
        return call.exit(SQL_ERROR);
    wideEntry_ = true;
    const SQLRETURN rc = execDirect(text.text(), text.length32());
    wideEntry_ = false;
    return call.exit(rc);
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
        if (!(connection_.options().workArounds2 & kWorkAround2CloseOpenCursor)) {
            postError(kKindInvalidCursorState);
            return call.exit(SQL_ERROR);
        }
        if (closeCursorKeepPrepared() != 0)
            return call.exit(SQL_ERROR);
    }
    statementType = preparedType_;
    objectType = preparedObjectType_;
    bool needData = false, rowsTouched = false;
    if (executeStatement(0, needData, rowsTouched) != 0)
        return call.exit(SQL_ERROR);
    if (needData)
        return call.exit(SQL_NEED_DATA);
    checkQueryConcurrency();
    return call.exit(SQL_SUCCESS);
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
    if (count) {
        if (resultColumnCount > 0)
            *count = -1;
        else
            *count = rowsAffected == -1 && (connection_.workArounds() & kWorkAroundRowCountOne) ? 1 : rowsAffected;
    }
    return call.exit(SQL_SUCCESS);
}

SQLRETURN BaseStatement::moreResults()
{
    BaseStatementCall call(*this, SQL_API_SQLMORERESULTS);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (cursorState_ != BaseCursorState::Executed && cursorState_ != BaseCursorState::CursorOpen)
        return call.exit(SQL_NO_DATA);
    bool more = false;
    if (kind_ != BaseStatementKind::CatalogResult && nextResult(more) != 0)
        return call.exit(SQL_ERROR);
    if (more) {
        const SQLLEN count = getRowsAffected();
        rowsAffected = count < 0 || count > INT_MAX ? -1 : count;
        setResultSetState();
        return call.exit(SQL_SUCCESS);
    }
    rowsAffected = 0;
    const int failed = kind_ == BaseStatementKind::Prepared ? closeCursorKeepPrepared() : resetStatement(false, false);
    return call.exit(failed ? SQL_ERROR : SQL_NO_DATA);
}
