// framework/basefetch.cpp
//
// The fetch engine behind SQLFetch, SQLFetchScroll and SQLExtendedFetch: it works out where the
// next rowset starts, asks the driver for each of its rows (fetchNext on a forward-only cursor,
// fetchAt by row number on a scrollable one), moves the bound columns of each row into the
// application's buffers and fills the row statuses and the rows-fetched count. The bound columns
// move by a transfer plan made when the bindings or the result set change, so a row costs one
// driver call per bound column and nothing else: no allocation and no diagnostics work while the
// rows succeed. The plan keeps the driver's direct writer of a column read as text, which skips
// the conversion engine for the values it can write whole. The row count that SQL_FETCH_LAST and
// negative positions need is found by probing with absolute fetches when the driver cannot tell
// it.
#include <cstring>

#include "framework/basecatalog.h"
#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "framework/basesqltoc.h"
#include "framework/basestmt.h"
#include "framework/basestmtattr.h"
#include "framework/basestring.h"
#include "resources/tzmessageids.h"

namespace {
constexpr std::uint16_t kKindPositionMoved = 13;  // 01S06
constexpr std::uint16_t kKindOrientationNotAllowed = 96;  // HY106
constexpr std::uint16_t kKindKeysetTooSmall = 97;  // HY107
constexpr std::uint16_t kKindNoFetchBookmark = 101;  // HY111
// WorkArounds2: a bound column beyond the result set is passed over instead of refused.
constexpr std::uint32_t kWorkAround2IgnoreExtraBindings = 0x80000;

enum CallKind : int {
    kCallFetch = 1,
    kCallFetchScroll = 2,
    kCallExtendedFetch = 3
};

// Row numbers the probe for the row count tries: 2^0 to 2^30, then the largest row number.
constexpr SQLLEN kProbeRows[] = {1,         2,         4,          8,          16,         32,       64,
                                 128,       256,       512,        1024,       2048,       4096,     8192,
                                 16384,     32768,     65536,      131072,     262144,     524288,   1048576,
                                 2097152,   4194304,   8388608,    16777216,   33554432,   67108864, 134217728,
                                 268435456, 536870912, 1073741824, 2147483647, 2147483647, 0};
static_assert(std::size(kProbeRows) == 34);
}  // namespace

void BaseStatement::resetFetchState()
{
    rowOperationStatus_ = nullptr;
    rowsetPosition = 0;
    currentRow = 0;
    lastRowsetSize_ = 0;
    heldRow_ = 0;
    endOfData_ = false;
    rowsDelivered_ = 0;
    rowStatus_.clear();
    getDataExtensions_ = -1;
    getDataWriters_.clear();
    // The columns of the new result set may have other types: the plan is made again.
    flags2 |= kStmt2BindingsChanged;
    resetGetDataProgress();
}

bool BaseStatement::isCurrentRowValid()
{
    if (currentRow >= rowStatus_.size())
        return false;
    const SQLUSMALLINT status = rowStatus_[currentRow];
    return status != SQL_ROW_DELETED && status != SQL_ROW_NOROW && status != SQL_ROW_ERROR;
}

SQLULEN BaseStatement::getCurrentRowNumber()
{
    return rowsetPosition > 0 ? static_cast<SQLULEN>(rowsetPosition) + currentRow : 0;
}

SQLUSMALLINT* BaseStatement::applicationRowStatus() const
{
    return extendedFetchInUse_ ? extendedFetchStatus_ : ird().arrayStatusPtr();
}

// ---- The checks before a fetch and the transfer plan

int BaseStatement::buildTransferPlan(SQLULEN rowsetSize)
{
    BaseAXD& descriptor = ard();
    int failed = 0;
    if (const BaseRecord* bookmark = descriptor.record(0);
        bookmark && bookmark->dataPtr && options.useBookmarks == SQL_UB_OFF) {
        postError(kKindInvalidNumber);
        failed = 1;
    }
    transferPlan_.clear();
    const bool wideAsNarrow = connection_.attributes().ansiApplication;
    const SQLSMALLINT last = std::min(ird().count(), descriptor.count());
    for (SQLSMALLINT n = 1; n <= last; ++n) {
        const BaseAXDRecord* record = descriptor.axdRecord(n);
        if (!record || !record->dataPtr)
            continue;
        const auto column = static_cast<SQLUSMALLINT>(n);
        const SQLSMALLINT sqlType = ird().record(n)->conciseType();
        SQLSMALLINT cType = record->cType;
        if (cType == SQL_C_DEFAULT)
            cType = defaultCType(sqlType, wideAsNarrow);
        else if (checkSqlToCConversion(column, sqlType, cType) != 0) {
            failed = 1;
            continue;
        }
        if (rowsetSize == 1 && checkBoundColumn(column) != 0) {
            failed = 1;
            continue;
        }
        const int width = cType == SQL_C_WCHAR ? 2 : cType == SQL_C_CHAR ? 1 : 0;
        transferPlan_.push_back({column, cType, width, directWriterFor(column, cType), record});
    }
    planAllDirect_ = !failed && !catalogInfo && transferPlan_.size() == static_cast<std::size_t>(resultColumnCount) &&
        !(descriptor.record(0) && descriptor.record(0)->dataPtr);
    for (const ColumnTransfer& entry : transferPlan_)
        planAllDirect_ = planAllDirect_ && entry.direct != 0;
    highestBoundColumn = 0;
    for (SQLSMALLINT n = descriptor.count(); n > 0; --n)
        if (descriptor.record(n)->dataPtr) {
            highestBoundColumn = static_cast<SQLUSMALLINT>(n);
            break;
        }
    return failed;
}

int BaseStatement::prepareFetch()
{
    if (cursorState_ != BaseCursorState::CursorOpen && cursorState_ != BaseCursorState::Executed) {
        postError(kKindSequenceError);
        return 1;
    }
    if (cursorState_ != BaseCursorState::CursorOpen || resultColumnCount <= 0) {
        postError(kKindInvalidCursorState);
        return 1;
    }
    SQLULEN rowsetSize = ard().arraySize();
    if ((flags2 & kStmt2BindingsChanged) || !ard().isUsedByStatement(*this)) {
        if (buildTransferPlan(rowsetSize == 0 ? 1 : rowsetSize) != 0) {
            transferPlan_.clear();
            flags2 |= kStmt2BindingsChanged;
            return 1;
        }
        flags2 &= ~kStmt2BindingsChanged;
        ard().addUsingStatement(*this);
    }
    const auto visible = static_cast<SQLUSMALLINT>(resultColumnCount - hiddenColumnCount);
    if (highestBoundColumn > visible && !(connection_.options().workArounds2 & kWorkAround2IgnoreExtraBindings)) {
        postErrorMessage(kKindInvalidNumber, kMsgBoundColumnBeyondResult);
        return 1;
    }
    resetGetDataProgress();
    return 0;
}

// ---- One row

int BaseStatement::fetchNextRow(bool& end)
{
    end = false;
    if ((options.maxRows != 0 && rowsDelivered_ >= options.maxRows) || endOfData_) {
        end = true;
        return 0;
    }
    // A catalog result is served from the rows it holds, never from the driver.
    if ((catalogInfo ? catalogInfo->nextRow(end) : fetchNext(end)) != 0)
        return 1;
    if (end)
        endOfData_ = true;
    else
        ++rowsDelivered_;
    return 0;
}

int BaseStatement::fetchRowAt(SQLLEN row, SQLUSMALLINT& status, bool hold)
{
    if (options.maxRows != 0 && static_cast<SQLULEN>(row) > options.maxRows) {
        status = SQL_ROW_NOROW;
        return 0;
    }
    if ((catalogInfo ? catalogInfo->seekRow(row, status) : fetchAt(row, status, hold)) != 0)
        return 1;
    if (hold && (status == SQL_ROW_SUCCESS || status == SQL_ROW_UPDATED))
        heldRow_ = row;
    return 0;
}

int BaseStatement::releaseHeldRow()
{
    if (heldRow_ == 0)
        return 0;
    const SQLLEN row = heldRow_;
    heldRow_ = 0;
    const SQLUSMALLINT status = currentRow < rowStatus_.size() ? rowStatus_[currentRow] : SQL_ROW_NOROW;
    if (status == SQL_ROW_DELETED || status == SQL_ROW_NOROW || status == SQL_ROW_ADDED || status == SQL_ROW_ERROR)
        return 0;
    if (releaseRow(row) != 0) {
        rowStatus_[currentRow] = SQL_ROW_ERROR;
        return 1;
    }
    return 0;
}

int BaseStatement::countRowsByProbing(SQLLEN& count)
{
    // Only an open scrollable cursor can be probed by row number.
    count = -1;
    if (cursorState_ != BaseCursorState::CursorOpen || resultColumnCount <= 0 ||
        options.cursorType == SQL_CURSOR_FORWARD_ONLY)
        return 0;
    SQLUSMALLINT status = SQL_ROW_NOROW;
    const auto exists = [&](SQLLEN row, bool& found) {
        if (fetchRowAt(row, status, false) != 0)
            return 1;
        found = status != SQL_ROW_NOROW;
        return 0;
    };
    bool found = false;
    if (exists(2, found) != 0)
        return 1;
    if (!found) {
        if (exists(1, found) != 0)
            return 1;
        count = found ? 1 : 0;
        return 0;
    }
    // Rows 4, 16, 256, 65536 and the largest: the last one found and the first one missing.
    std::size_t low = 1, high = 0;
    for (std::size_t index : {2u, 4u, 8u, 16u, 32u}) {
        if (exists(kProbeRows[index], found) != 0)
            return 1;
        if (!found) {
            high = index - 1;
            break;
        }
        low = index;
    }
    if (high == 0) {
        count = kProbeRows[32];
        return 0;
    }
    while (low < high) {
        const std::size_t mid = low + (high - low + 1) / 2;
        if (exists(kProbeRows[mid], found) != 0)
            return 1;
        if (found)
            low = mid;
        else
            high = mid - 1;
    }
    SQLLEN rowLow = kProbeRows[low], rowHigh = kProbeRows[low + 1] - 1;
    while (rowLow < rowHigh) {
        const SQLLEN mid = rowLow + (rowHigh - rowLow + 1) / 2;
        if (exists(mid, found) != 0)
            return 1;
        if (found)
            rowLow = mid;
        else
            rowHigh = mid - 1;
    }
    count = rowLow;
    return 0;
}

// ---- The bound columns of one row

// A bookmark the framework gives is the row's number, a 32-bit value in the bound C type.
int BaseStatement::transferBookmark(std::uint32_t row)
{
    BaseAXDRecord& record = *ard().axdRecord(0);
    const BaseBindTarget target = record.targetAt(ard().bindType(), row);
    const auto bookmark = static_cast<std::uint32_t>(rowsetPosition + row);
    if (!(connection_.cursorCapabilities(cursorWordOf(options.cursorType)) & kCapBookmarkByFramework)) {
        BaseOutString out(target.data, record.octetLength, target.octetLength, target.indicator);
        const SQLSMALLINT cType = record.cType == SQL_C_DEFAULT ? SQL_C_BOOKMARK : record.cType;
        return transferColumnData(0, cType, out);
    }
    SQLLEN length = 4;
    switch (record.cType) {
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT: {  // SQL_C_BOOKMARK on 64 bits
        const std::uint64_t wide = bookmark;
        std::memcpy(target.data, &wide, sizeof wide);
        length = 8;
        break;
    }
    default: std::memcpy(target.data, &bookmark, sizeof bookmark); break;  // 32-bit kinds and SQL_C_VARBOOKMARK
    }
    if (target.octetLength)
        *target.octetLength = length;
    if (target.indicator && target.indicator != target.octetLength)
        *target.indicator = 0;
    return 0;
}

void BaseStatement::findRowsetTargets()
{
    const SQLULEN rowSize = ard().bindType();
    for (ColumnTransfer& entry : transferPlan_) {
        const BaseBindTarget first = entry.record->targetAt(rowSize, 0);
        const std::uintptr_t dataStep = rowSize != 0 ? rowSize : static_cast<std::uintptr_t>(entry.record->octetLength);
        const std::uintptr_t lengthStep = rowSize != 0 ? rowSize : sizeof(SQLLEN);
        entry.data = reinterpret_cast<std::uintptr_t>(first.data);
        entry.indicator = reinterpret_cast<std::uintptr_t>(first.indicator);
        entry.octetLength = reinterpret_cast<std::uintptr_t>(first.octetLength);
        // A buffer not bound stays at address 0 from row to row.
        entry.dataStep = first.data ? dataStep : 0;
        entry.indicatorStep = first.indicator ? lengthStep : 0;
        entry.octetLengthStep = first.octetLength ? lengthStep : 0;
    }
    rowsetTargets_ = true;
}

int BaseStatement::transferBoundColumns(std::uint32_t row, bool* fatal)
{
    int failed = 0;
    const BaseAXD& descriptor = ard();
    if (const BaseRecord* bookmark = descriptor.record(0); bookmark && bookmark->dataPtr) {
        diagColumn_ = 0;
        failed |= transferBookmark(row);
    }
    const SQLULEN rowSize = descriptor.bindType();
    const auto columns = static_cast<SQLUSMALLINT>(resultColumnCount);
    for (const ColumnTransfer& entry : transferPlan_) {
        if (entry.column > columns)
            break;
        const BaseAXDRecord& record = *entry.record;
        const BaseBindTarget target = rowsetTargets_
            ? BaseBindTarget{reinterpret_cast<SQLPOINTER>(entry.data + row * entry.dataStep),
                             reinterpret_cast<SQLLEN*>(entry.indicator + row * entry.indicatorStep),
                             reinterpret_cast<SQLLEN*>(entry.octetLength + row * entry.octetLengthStep)}
            : record.targetAt(rowSize, row);
        BaseOutString out(target.data, record.octetLength, target.octetLength, target.indicator, entry.width);
        diagColumn_ = entry.column;
        if (entry.direct != 0 && !catalogInfo) {
            const int rc = writeDirectColumn(entry.column, entry.direct, out);
            if (rc >= 0) {
                failed |= rc;
                continue;
            }
        }
        // A row left undecoded for the writers is decoded before the engine reads it.
        if (decodeFetchedRow() != 0) {
            if (fatal)
                *fatal = true;
            return 1;
        }
        partialSourceOffset = partialConvertedOffset = 0;
        partialConverted = false;
        failed |= transferColumnData(entry.column, entry.cType, out);
    }
    return failed;
}

// ---- The rowset

int BaseStatement::computeRowsetStart(SQLSMALLINT orientation, SQLLEN offset, SQLULEN rowsetSize, int callKind,
                                      SQLLEN& start, bool& noData)
{
    const SQLLEN size = static_cast<SQLLEN>(rowsetSize);
    const SQLLEN position = rowsetPosition;
    SQLLEN count = 0;
    const auto rowCount = [&] { return getResultRowCount(count); };
    bool warnAtFirst = true;  // a start before row 1 moves to row 1 with 01S06
    switch (orientation) {
    case SQL_FETCH_NEXT:
        if (position == -1) {
            noData = true;
            start = -1;
            return 0;
        }
        start = position == 0 ? 1 : position + static_cast<SQLLEN>(lastRowsetSize_);
        break;
    case SQL_FETCH_FIRST: start = 1; break;
    case SQL_FETCH_PRIOR:
        if (position == 0 || position == 1) {
            noData = true;
            start = 0;
            return 0;
        }
        if (position == -1) {
            if (rowCount() != 0)
                return 1;
            start = count - size + 1;
        } else {
            start = position - size;
        }
        break;
    case SQL_FETCH_LAST:
        if (rowCount() != 0)
            return 1;
        start = count - size + 1;
        warnAtFirst = false;
        break;
    case SQL_FETCH_RELATIVE:
        if (position == 0) {
            if (offset <= 0) {
                noData = true;
                start = 0;
                return 0;
            }
            start = offset;
        } else if (position == -1) {
            if (offset >= 0) {
                noData = true;
                start = -1;
                return 0;
            }
            if (rowCount() != 0)
                return 1;
            start = count + offset + 1;
        } else {
            start = position + offset;
            if (start < 1 && -offset > size) {
                noData = true;
                start = 0;
                return 0;
            }
        }
        break;
    case SQL_FETCH_ABSOLUTE:
        if (offset == 0) {
            noData = true;
            start = 0;
            return 0;
        }
        if (offset > 0) {
            start = offset;
            break;
        }
        if (rowCount() != 0)
            return 1;
        start = count + offset + 1;
        // Before the first row by more than a rowset: nothing; within one: the first rowset.
        if (start < 1 && -offset > size) {
            noData = true;
            start = 0;
            return 0;
        }
        break;
    case SQL_FETCH_BOOKMARK:
        if (options.useBookmarks == SQL_UB_OFF) {
            postError(kKindOrientationNotAllowed);
            return 1;
        }
        if (connection_.cursorCapabilities(cursorWordOf(options.cursorType)) & kCapBookmarkByFramework) {
            SQLLEN bookmark = 0;
            if (callKind == kCallFetchScroll) {
                if (!options.fetchBookmarkPtr) {
                    postError(kKindNoFetchBookmark);
                    return 1;
                }
                // The framework's bookmarks are 32-bit row numbers; an SQL_C_BOOKMARK of 64 bits
                // holds the same number in its low-order half.
                std::uint32_t value = 0;
                std::memcpy(&value, options.fetchBookmarkPtr, sizeof value);
                bookmark = value;
            }
            start = offset + bookmark;
        } else {
            start = position;
        }
        if (start <= 0) {
            noData = true;
            start = 0;
            return 0;
        }
        break;
    default: postError(kKindOrientationNotAllowed); return 1;
    }
    if (start < 1) {
        start = 1;
        if (warnAtFirst)
            postWarning(kKindPositionMoved);
    }
    return 0;
}

int BaseStatement::fetchRowset(SQLSMALLINT orientation, SQLLEN offset, SQLULEN rowsetSize, int callKind,
                               SQLULEN* rowsFetched, bool& noData)
{
    noData = false;
    if (prepareFetch() != 0)
        return 1;
    if (callKind == kCallFetch && rowsetPosition == -1) {
        noData = true;
        if (rowsFetched)
            *rowsFetched = 0;
        return 0;
    }
    const bool scrollable = options.cursorType != SQL_CURSOR_FORWARD_ONLY;
    if (options.cursorType == SQL_CURSOR_KEYSET_DRIVEN && options.keysetSize != 0 && options.keysetSize < rowsetSize) {
        postError(kKindKeysetTooSmall);
        return 1;
    }
    if (!scrollable && orientation != SQL_FETCH_NEXT) {
        postErrorMessage(kKindOrientationNotAllowed, kMsgForwardOnlyNextOnly);
        return 1;
    }
    if (releaseHeldRow() != 0)
        return 1;
    rowStatus_.assign(rowsetSize, static_cast<SQLUSMALLINT>(SQL_ROW_NOROW));
    if (beforeFetch(orientation, offset) != 0)
        return 1;
    SQLLEN start = 0;
    if (computeRowsetStart(orientation, offset, rowsetSize, callKind, start, noData) != 0)
        return 1;
    if (noData) {
        rowsetPosition = start;
        currentRow = 0;
        if (rowsFetched)
            *rowsFetched = 0;
        return 0;
    }

    lastRowsetSize_ = rowsetSize;
    rowsetPosition = start;  // the bookmarks of the rows are numbered from it
    // A row of a FOR UPDATE or locking cursor stays locked while it is the whole rowset.
    const bool hold = (flags1 & kStmt1ForUpdate) || options.concurrency == SQL_CONCUR_LOCK;
    const bool retrieve = options.optionFlags & BaseStatementOptions::kRetrieveData;
    const bool odbc3 = !connection_.environment().isOdbc2();
    const std::size_t rowsetDiagnostics = errors_.size();
    errors_.currentRow = &currentRow;
    errors_.currentColumn = &diagColumn_;
    std::uint32_t reached = 0;
    bool anySucceeded = false;
    // The plan's buffers serve this rowset only: a later transfer (SQLSetPos) finds its own.
    struct TargetsGuard {
        bool& set;
        ~TargetsGuard() { set = false; }
    } targetsGuard{rowsetTargets_};
    // A rowset of one row takes its addresses as they are.
    if (retrieve && rowsetSize > 1)
        findRowsetTargets();
    for (std::uint32_t i = 0; i < rowsetSize; ++i) {
        currentRow = i;
        diagColumn_ = 0;
        const std::size_t rowDiagnostics = errors_.size();
        SQLUSMALLINT status = SQL_ROW_SUCCESS;
        if (scrollable) {
            if (fetchRowAt(start + static_cast<SQLLEN>(i), status, hold && rowsetSize == 1) != 0)
                return 1;
            if (status == SQL_ROW_NOROW)
                break;
        } else {
            bool end = false;
            // Only the writers read a row before the rowset's last, when they read every column.
            fetchForDirectWriters = retrieve && planAllDirect_ && i + 1 < rowsetSize;
            const int fetched = fetchNextRow(end);
            fetchForDirectWriters = false;
            if (fetched != 0)
                return 1;
            if (end)
                break;
        }
        bool succeeded = true;
        bool fatal = false;
        if (retrieve && status != SQL_ROW_DELETED && transferBoundColumns(i, &fatal) != 0) {
            if (fatal)
                return 1;
            status = SQL_ROW_ERROR;
            // A value that only did not fit (22xxx) still counts as a row SQLExtendedFetch gave.
            const std::uint16_t kind = errors_.last() ? errors_.last()->stateIndex() : 0;
            succeeded = callKind == kCallExtendedFetch && kind >= 33 && kind <= 41;
            if (callKind == kCallExtendedFetch) {
                postWarning(kKindRowError);
                errors_.moveLastTo(rowDiagnostics);
            }
        } else if (odbc3 && errors_.size() > rowDiagnostics && status == SQL_ROW_SUCCESS) {
            status = SQL_ROW_SUCCESS_WITH_INFO;
        }
        anySucceeded |= succeeded;
        rowStatus_[i] = status;
        reached = i + 1;
    }
    diagColumn_ = 0;
    if (rowsFetched)
        *rowsFetched = reached;
    if (reached == 0) {
        rowsetPosition = -1;
        currentRow = 0;
        noData = true;
        return 0;
    }
    if (SQLUSMALLINT* statuses = applicationRowStatus())
        std::memcpy(statuses, rowStatus_.data(), rowsetSize * sizeof(SQLUSMALLINT));
    currentRow = 0;
    // The driver stands on the last row it read; SQLGetData and positioned calls need the first.
    if (scrollable && reached > 1) {
        SQLUSMALLINT status = SQL_ROW_NOROW;
        if (fetchRowAt(start, status, hold && rowsetSize == 1) != 0)
            return 1;
    }
    if (!anySucceeded)
        return 1;
    // The rows that failed are reported beside those that came: their errors become warnings.
    for (std::size_t i = rowsetDiagnostics; i < errors_.size(); ++i)
        errors_.at(i)->makeWarning();
    return 0;
}

// ---- SQLFetch, SQLFetchScroll, SQLExtendedFetch

SQLRETURN BaseStatement::fetch()
{
    BaseStatementCall call(*this, SQL_API_SQLFETCH);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    const SQLULEN size = ard().arraySize();
    bool noData = false;
    rowOperationStatus_ = nullptr;
    if (fetchRowset(SQL_FETCH_NEXT, 0, size == 0 ? 1 : size, kCallFetch, ird().rowsProcessedPtr(), noData) != 0)
        return call.exit(SQL_ERROR);
    return call.exit(noData ? SQL_NO_DATA : SQL_SUCCESS);
}

SQLRETURN BaseStatement::fetchScroll(SQLSMALLINT fetchOrientation, SQLLEN fetchOffset)
{
    BaseStatementCall call(*this, SQL_API_SQLFETCHSCROLL);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    const SQLULEN size = ard().arraySize();
    bool noData = false;
    rowOperationStatus_ = nullptr;
    if (fetchRowset(fetchOrientation, fetchOffset, size == 0 ? 1 : size, kCallFetchScroll, ird().rowsProcessedPtr(),
                    noData) != 0)
        return call.exit(SQL_ERROR);
    return call.exit(noData ? SQL_NO_DATA : SQL_SUCCESS);
}

SQLRETURN BaseStatement::extendedFetch(SQLUSMALLINT fetchOrientation, SQLLEN rowNumber, SQLULEN* rowCountPtr,
                                       SQLUSMALLINT* rowStatusArray)
{
    BaseStatementCall call(*this, SQL_API_SQLEXTENDEDFETCH);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    const SQLULEN size = options.rowsetSize == 0 ? 1 : options.rowsetSize;
    bool noData = false;
    // The call's own array (or none) stands in for the IRD's while it runs.
    extendedFetchInUse_ = true;
    extendedFetchStatus_ = rowStatusArray;
    const int failed = fetchRowset(static_cast<SQLSMALLINT>(fetchOrientation), rowNumber, size, kCallExtendedFetch,
                                   rowCountPtr, noData);
    extendedFetchInUse_ = false;
    extendedFetchStatus_ = nullptr;
    rowOperationStatus_ = rowStatusArray;  // SQLSetPos reports its rows there too
    if (failed)
        return call.exit(SQL_ERROR);
    return call.exit(noData ? SQL_NO_DATA : SQL_SUCCESS);
}
