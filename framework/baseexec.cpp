// framework/baseexec.cpp
//
// The execution engine: SQLExecDirect, SQLExecute and SQLRowCount over the driver's hooks
// executeOnServer and getRowsAffected; SQLExecDirect's text goes through the prepare pipeline
// (baseprepare.cpp) as SQLPrepare's does. A successful execution leaves the
// statement EXECUTED, or CURSOR_OPEN with a cursor name when it has result columns; a failed
// SQLExecDirect resets the statement, a failed SQLExecute keeps the preparation.
// The walk over the parameter sets that executeStatement makes is in baseparamexec.cpp.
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
// Runs statements and steps through their results. Each ODBC entry point but the wide one, which
// goes through wideStatementText, opens a BaseStatementCall and returns through its exit.
// execDirect and execute differ in how they get a prepared statement, then share executeStatement
// and checkQueryConcurrency. cursorState_ ties the calls together: it decides whether a new
// execution may start and whether rowCount and moreResults have a result to speak of.
constexpr std::uint32_t kWorkAround2CloseOpenCursor = 0x10000;
constexpr std::uint32_t kWorkAroundRowCountOne = 0x8;  // an unknown row count is reported as 1
constexpr std::uint32_t kConn2JoinsUpdatable = 0x10000;  // a query over several tables may stay updatable
}  // namespace

// Reads resultColumnCount, which must already describe the new result. The fetch state is reset so
// that nothing of the previous result's position carries over.
void BaseStatement::setResultSetState()
{
    if (resultColumnCount > 0) {
        cursorState_ = BaseCursorState::CursorOpen;
        resetFetchState();
    } else {
        cursorState_ = BaseCursorState::Executed;
    }
}

// A query whose rows cannot be told apart for an update is read-only, whatever was asked.
void BaseStatement::checkQueryConcurrency()
{
    if (connection_.environment().isOdbc2() || resultColumnCount <= 0 || options.concurrency == SQL_CONCUR_READ_ONLY)
        return;
    bool readOnly = clauses.groupBy || clauses.unionSet || clauses.intersect;
    if (!readOnly) {
        bool updatable = false;
        // One updatable column is enough, so the loop stops at the first; a column whose
        // updatability is unknown counts as updatable.
        for (SQLSMALLINT n = 1; n <= ird().count() && !updatable; ++n)
            if (const BaseIRDRecord* column = ird().irdRecord(n))
                updatable = column->updatable == SQL_ATTR_WRITE || column->updatable == SQL_ATTR_READWRITE_UNKNOWN;
        readOnly = !updatable || (clauses.multipleTables && !(connection_.flags2() & kConn2JoinsUpdatable));
    }
    if (!readOnly)
        return;
    // 0 means nothing is saved yet. The test keeps the concurrency first asked for from being
    // overwritten by a later downgrade.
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
    if (checkStatementText(statementText, textLength) != 0)
        return call.exit(SQL_ERROR);
    std::string converted;
    std::string_view text;
    if (connectionText(statementText, textLength, converted, text) != 0)
        return call.exit(SQL_ERROR);
    // With the workaround set, an open cursor is no error and is closed by the reset below.
    if (cursorState_ == BaseCursorState::CursorOpen &&
        !(connection_.options().workArounds2 & kWorkAround2CloseOpenCursor)) {
        postError(kKindInvalidCursorState);
        return call.exit(SQL_ERROR);
    }
    if (cursorState_ != BaseCursorState::Allocated && resetStatement(false, false) != 0)
        return call.exit(SQL_ERROR);
    forgetPreparation();
    // From here on execute refuses the statement, since it accepts the kind Prepared alone.
    kind_ = BaseStatementKind::ExecutedDirect;
    BaseSqlString sql(connection_.narrowEncoding());
    if (sql.assign(text, connection_.narrowEncoding()) != 0)
        return call.exit(SQL_ERROR);
    bool needData = false, rowsTouched = false;
    // A failed prepare skips the execution, and a failure of either resets the statement.
    if (prepareStatementText(sql) != 0 || executeStatement(0, needData, rowsTouched) != 0) {
        resetStatement(false, false);
        return call.exit(SQL_ERROR);
    }
    // Data for parameters is still to come, so the statement is not reset and the concurrency
    // check is not made here.
    if (needData)
        return call.exit(SQL_NEED_DATA);
    checkQueryConcurrency();
    return call.exit(SQL_SUCCESS);
}

SQLRETURN BaseStatement::execDirectW(SQLWCHAR* statementText, SQLINTEGER textLength)
{
    return wideStatementText(SQL_API_SQLEXECDIRECT, &BaseStatement::execDirect, statementText, textLength);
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
        // Unlike the reset in execDirect, this keeps the preparation that is about to be executed.
        if (closeCursorKeepPrepared() != 0)
            return call.exit(SQL_ERROR);
    }
    // Restores the types found at prepare time, whatever these fields hold by now.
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
        // A result with columns reports -1, as its rows are not counted. Otherwise an unknown
        // count of -1 becomes 1 under the workaround, while a real 0 stays 0.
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
    // For a catalog result nextResult is not called, so more stays false and the statement is
    // closed below.
    if (kind_ != BaseStatementKind::CatalogResult && nextResult(more) != 0)
        return call.exit(SQL_ERROR);
    if (more) {
        const SQLLEN count = getRowsAffected();
        // A count outside 0 to INT_MAX is stored as unknown: 3000000000 becomes -1.
        rowsAffected = count < 0 || count > INT_MAX ? -1 : count;
        setResultSetState();
        return call.exit(SQL_SUCCESS);
    }
    rowsAffected = 0;
    // After the last result a prepared statement can be executed again, while any other kind is
    // reset.
    const int failed = kind_ == BaseStatementKind::Prepared ? closeCursorKeepPrepared() : resetStatement(false, false);
    return call.exit(failed ? SQL_ERROR : SQL_NO_DATA);
}
