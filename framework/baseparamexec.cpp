// framework/baseparamexec.cpp
//
// The walk of an execution over the parameter sets of the APD: each set's values are read at
// that set's addresses (row-wise or column-wise, with the bind offset), checked and handed to
// the driver, then the set is executed and its status and row count recorded. A value bound for
// data at execution stops the walk; SQLParamData resumes it after that parameter. Only
// parameters the application bound as output or input-output ever have their indicators
// written: an input parameter's indicator is the application's, bound once for many executions.
#include <climits>
#include <cstring>

#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "framework/baseerr.h"
#include "framework/basesql.h"
#include "framework/basestmt.h"
#include "resources/tzmessageids.h"

namespace {
constexpr std::uint16_t kKindParameterCount = 15;  // 07002
constexpr std::uint16_t kKindDefaultParameter = 20;  // 07S01
constexpr std::uint16_t kKindNoIndicator = 33;  // 22002
constexpr std::uint16_t kKindNoRowChanged = 10;  // 01S03
constexpr std::uint16_t kKindSeveralRowsChanged = 11;  // 01S04
constexpr std::uint16_t kKindRowConflict = 117;  // 01001
// BaseConnectionFlags2: SQL_LEN_DATA_AT_EXEC(n) lengths are taken as they stand.
constexpr std::uint32_t kConn2LengthAsGiven = 0x80000;
// BaseConnectionFlags2: TruncateOversizedColumnValues, the server cuts texts to their columns.
constexpr std::uint32_t kConn2TruncateOversized = 0x200000;

bool isLongType(SQLSMALLINT t) { return t == SQL_LONGVARCHAR || t == SQL_WLONGVARCHAR || t == SQL_LONGVARBINARY; }

bool isVariableCType(SQLSMALLINT cType) { return cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY; }

bool asksDataAtExec(SQLLEN indicator)
{
    return indicator == SQL_DATA_AT_EXEC || indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

std::size_t wideUnits(const void* data)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t n = 0;
    while (bytes[2 * n] != 0 || bytes[2 * n + 1] != 0)
        ++n;
    return n;
}
}  // namespace

// Unless the server may cut texts (TruncateOversizedColumnValues) or the statement runs
// asynchronously, a literal longer than its column fails before the server sees it.
bool BaseStatement::checksLiterals() const
{
    return !(connection_.flags2() & kConn2TruncateOversized) && !(options.optionFlags & BaseStatementOptions::kAsync);
}

namespace {
bool isOutput(const BaseIPDRecord& record)
{
    return record.parameterTypeBound == SQL_PARAM_OUTPUT || record.parameterTypeBound == SQL_PARAM_INPUT_OUTPUT;
}
}  // namespace

// Checked before the execution: work the server did and committed is never answered with an
// error afterwards.
int BaseStatement::checkOutputPlaces()
{
    for (SQLUSMALLINT n = 1; n <= parameterCount; ++n) {
        const BaseIPDRecord* ipdRecord = ipd().ipdRecord(static_cast<SQLSMALLINT>(n));
        const BaseAXDRecord* apdRecord = apd().axdRecord(static_cast<SQLSMALLINT>(n));
        if (!ipdRecord || !apdRecord || !isOutput(*ipdRecord))
            continue;
        if (!apdRecord->indicatorPtr && !apdRecord->octetLengthPtr) {
            postError(kKindNoIndicator);
            return 1;
        }
    }
    return 0;
}

// Only parameters bound as output or input-output: an input parameter's indicator is the
// application's and says what its next execution sends.
void BaseStatement::markOutputsNull()
{
    for (SQLUSMALLINT n = 1; n <= parameterCount; ++n) {
        const BaseIPDRecord* ipdRecord = ipd().ipdRecord(static_cast<SQLSMALLINT>(n));
        const BaseAXDRecord* apdRecord = apd().axdRecord(static_cast<SQLSMALLINT>(n));
        if (!ipdRecord || !apdRecord || !isOutput(*ipdRecord))
            continue;
        const BaseBindTarget target = apdRecord->targetAt(apd().bindType(), 0);
        if (target.indicator)
            writeIndicator(target.indicator, SQL_NULL_DATA);
        if (target.octetLength)
            writeIndicator(target.octetLength, SQL_NULL_DATA);
    }
}

void BaseStatement::freePendingValues()
{
    for (SQLSMALLINT n = 1; n <= ipd().count(); ++n) {
        if (BaseIPDRecord* record = ipd().ipdRecord(n)) {
            std::string().swap(record->pendingData);
            record->pendingLength = 0;
        }
    }
}

int BaseStatement::putParameterSet(std::uint16_t first, bool& needData)
{
    const SQLULEN row = currentParameterRow;
    const SQLUSMALLINT count = parameterCount;
    const bool returnValue = flags2 & kStmt2ReturnValue;
    const SQLULEN bindType = apd().bindType();
    for (SQLUSMALLINT n = static_cast<SQLUSMALLINT>(first + 1); n <= count; ++n) {
        BaseAXDRecord* apdRecord = apd().axdRecord(static_cast<SQLSMALLINT>(n));
        BaseIPDRecord* ipdRecord = ipd().ipdRecord(static_cast<SQLSMALLINT>(n));
        if (!apdRecord || !ipdRecord) {
            postErrorMessage(kKindParameterCount, kMsgParameterNotBound)->addIntParam(n);
            return 1;
        }
        const bool input = ipdRecord->parameterType != SQL_PARAM_OUTPUT;
        const BaseBindTarget target = apdRecord->targetAt(bindType, row);
        const SQLLEN* lengthPtr = target.indicator ? target.indicator : target.octetLength;
        SQLLEN length = lengthPtr ? readIndicator(lengthPtr) : SQL_NTS;
        if (length == SQL_DEFAULT_PARAM && !(connection_.flags() & kConnDefaultParameters)) {
            postErrorMessage(kKindDefaultParameter, kMsgDefaultParameterUnusable);
            return 1;
        }
        if (input && !ipdRecord->parameterValidated && checkParameterRecord(n, apdRecord, *ipdRecord, true) != 0)
            return 1;
        SQLSMALLINT cType = apdRecord->cType;
        if (cType == SQL_C_DEFAULT && checkParameterConversion(n, cType, ipdRecord->conciseType()) != 0)
            return 1;

        if (input && asksDataAtExec(length)) {
            const bool given = length <= SQL_LEN_DATA_AT_EXEC_OFFSET && !(connection_.flags2() & kConn2LengthAsGiven);
            if (isLongType(ipdRecord->conciseType()) && length <= SQL_LEN_DATA_AT_EXEC_OFFSET && !given)
                ipdRecord->length = static_cast<SQLULEN>(SQL_LEN_DATA_AT_EXEC_OFFSET - length);
            // No announced length is no limit: the collected value grows with its pieces.
            ipdRecord->expectedLength = isLongType(ipdRecord->conciseType())
                ? static_cast<SQLLEN>(ipdRecord->length > LLONG_MAX ? LLONG_MAX : ipdRecord->length)
                : 0;
            ipdRecord->pendingLength = 0;
            cursorState_ = BaseCursorState::NeedData;
            dataAtExecParameter = n;
            needData = true;
            return 0;
        }

        const void* data = target.data;
        if (input && length != SQL_NULL_DATA && !data) {
            postErrorMessage(kKindParameterCount, kMsgParameterNotBound)->addIntParam(n);
            return 1;
        }
        if (input && length < 0 && length != SQL_NULL_DATA && isVariableCType(cType)) {
            if (length != SQL_NTS) {
                postErrorMessage(kKindInvalidLength, kMsgParameterLength)->addIntParam(n);
                return 1;
            }
            length = cType == SQL_C_WCHAR ? static_cast<SQLLEN>(2 * wideUnits(data))
                                          : static_cast<SQLLEN>(std::strlen(static_cast<const char*>(data)));
        }
        if (!input)
            length = SQL_NULL_DATA;  // output only: nothing is sent but the place of the value
        if (!(returnValue && n == 1)) {
            const auto driverNumber = static_cast<SQLUSMALLINT>(returnValue ? n - 1 : n);
            if (putParameterValue(driverNumber, length == SQL_NULL_DATA ? nullptr : data, length, 0) != 0)
                return 1;
        }
    }
    return 0;
}

int BaseStatement::prepareAgainForCurrentRow()
{
    const std::string text = keptText;
    const BaseStatementKind kind = kind_;
    BaseStatement* target = positionedTarget;
    if (unprepare() != 0)
        return 1;
    forgetPreparation();
    kind_ = kind;
    positionedTarget = target;
    BaseSqlString sql(connection_.narrowEncoding());
    return sql.assign(text, connection_.narrowEncoding()) != 0 || prepareStatementText(sql) != 0 ? 1 : 0;
}

int BaseStatement::executeStatement(std::uint16_t first, bool& needData, bool& touched)
{
    needData = false;
    touched = false;
    const SQLUSMALLINT count = parameterCount;
    const SQLULEN sets = apd().arraySize() == 0 ? 1 : apd().arraySize();
    SQLUSMALLINT* statuses = ipd().arrayStatusPtr();
    SQLULEN* processed = ipd().rowsProcessedPtr();
    if (first == 0 && currentParameterRow == 0) {
        // Every marker is checked before the first failure is reported.
        bool unbound = false;
        for (SQLUSMALLINT n = 1; n <= count; ++n) {
            const BaseAXDRecord* apdRecord = apd().axdRecord(static_cast<SQLSMALLINT>(n));
            const BaseIPDRecord* ipdRecord = ipd().ipdRecord(static_cast<SQLSMALLINT>(n));
            const bool output = ipdRecord && ipdRecord->parameterType == SQL_PARAM_OUTPUT;
            if (!ipdRecord || !apdRecord || (!output && !apdRecord->dataPtr && !apdRecord->indicatorPtr)) {
                postErrorMessage(kKindParameterCount, kMsgParameterNotBound)->addIntParam(n);
                unbound = true;
            }
        }
        if (unbound || checkOutputPlaces() != 0)
            return 1;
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
            // A condition that names the row it was prepared on is prepared again for the row
            // the cursor stands on now, or the statement would change the row it left.
            if (currentRowConditionFixed && cursor->getCurrentRowNumber() != currentRowConditionRow &&
                prepareAgainForCurrentRow() != 0)
                return 1;
        }
        if (connection_.beginTransactionIfNeeded() != 0)
            return 1;
        // The literals are the same in every set: checked once, before the first set runs.
        if (checksLiterals() && checkLiteralLengths(keptText) != 0)
            return 1;
        rowsAffected = 0;
        if (sets > 1 && statuses)
            for (SQLULEN r = 0; r < sets; ++r)
                statuses[r] = SQL_PARAM_UNUSED;
    }
    // A new walk: the driver decides its parameters afresh, once for all the sets of this call.
    struct WalkScope {
        std::uint64_t& walk;
        ~WalkScope() { walk = 0; }
    } walkScope{parameterWalk};
    parameterWalk = ++parameterWalks_;
    diagnostics().currentRow = &currentParameterRow;
    for (SQLULEN row = currentParameterRow; row < sets; ++row, first = 0) {
        currentParameterRow = static_cast<std::uint32_t>(row);
        if (processed)
            *processed = row + 1;
        const std::size_t before = diagnostics().size();
        // An emulated positioned statement compares the cursor's values of this moment.
        const bool currentRow = flags2 & kStmt2CurrentRow;
        int failed = currentRow && first == 0 ? rewriteNullParameters() : 0;
        if (!failed)
            failed = putParameterSet(first, needData);
        if (!failed && needData)
            return 0;
        if (!failed && currentRow)
            failed = sendCurrentRowParameters();
        if (!failed)
            failed = executeOnServer();
        // Values are collected by SQLPutData only after a set asked for data at execution.
        if (dataAtExecParameter != 0)
            freePendingValues();
        if (sets > 1 && statuses) {
            statuses[row] = failed              ? SQL_PARAM_ERROR
                : diagnostics().size() > before ? SQL_PARAM_SUCCESS_WITH_INFO
                                                : SQL_PARAM_SUCCESS;
        }
        if (failed) {
            if (currentRow)
                postErrorMessage(kKindGeneralError, kMsgPositionedFailed);
            currentParameterRow = 0;
            return 1;
        }
        setResultSetState();
        if (resultColumnCount > 0) {
            // The first set opened the cursor.
            if (cursorName().empty())
                makeDefaultCursorName();
            break;
        }
        const SQLLEN setRows = getRowsAffected();
        if (setRows < 0 || rowsAffected < 0 || setRows > INT_MAX - rowsAffected)
            rowsAffected = -1;
        else
            rowsAffected += setRows;
        if (setRows != 0)
            touched = true;
        // A comparison of values may find no row, or several rows alike.
        if (currentRow && (setRows == 0 || setRows > 1)) {
            const bool odbc2 = connection_.environment().isOdbc2();
            postWarningMessage(odbc2 ? (setRows == 0 ? kKindNoRowChanged : kKindSeveralRowsChanged) : kKindRowConflict,
                               setRows == 0 ? kMsgPositionedNoRow : kMsgPositionedSeveralRows);
        }
    }
    currentParameterRow = 0;
    dataAtExecParameter = 0;
    markOutputsNull();
    return 0;
}
