// framework/basebind.cpp
//
// SQLBindCol and SQL_UNBIND: the records of the statement's current ARD that say where the
// values of result columns go. A fixed-size C type gets its own size as octet length whatever
// BufferLength says, so column-wise arrays of it advance by the right stride. Every change marks
// the statement's bindings changed and empties the ARD's list of statements that checked them,
// so the next fetch checks them again.
#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "framework/basestmt.h"

static_assert(sizeof(SQL_DATE_STRUCT) == 6 && sizeof(SQL_TIME_STRUCT) == 6);
static_assert(sizeof(SQL_TIMESTAMP_STRUCT) == 16 && sizeof(SQLGUID) == 16);
static_assert(sizeof(SQL_INTERVAL_STRUCT) == 28 && sizeof(SQL_NUMERIC_STRUCT) == 19);

namespace {
// The size of a fixed-size C type; 0 for a type whose size is the buffer's.
SQLLEN fixedOctetLength(SQLSMALLINT cType)
{
    switch (cType) {
    case SQL_C_LONG:
    case SQL_C_FLOAT:
    case SQL_C_SLONG:
    case SQL_C_ULONG: return 4;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT: return 2;
    case SQL_C_DOUBLE:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT: return 8;
    case SQL_C_TINYINT:
    case SQL_C_BIT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT: return 1;
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME: return 6;
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_GUID: return 16;
    // SQL_NUMERIC_STRUCT is fixed too: without its size a column-wise array of it has stride 0.
    case SQL_C_NUMERIC: return sizeof(SQL_NUMERIC_STRUCT);
    default:
        if (cType >= SQL_C_INTERVAL_YEAR && cType <= SQL_C_INTERVAL_MINUTE_TO_SECOND)
            return sizeof(SQL_INTERVAL_STRUCT);
        return 0;
    }
}

SQLSMALLINT intervalCodeOf(SQLSMALLINT cType)
{
    if (cType >= SQL_C_TYPE_DATE && cType <= SQL_C_TYPE_TIMESTAMP)
        return static_cast<SQLSMALLINT>(cType - 90);
    if (cType >= SQL_C_INTERVAL_YEAR && cType <= SQL_C_INTERVAL_MINUTE_TO_SECOND)
        return static_cast<SQLSMALLINT>(cType - 100);
    return 0;
}

bool offersScrolling(const BaseConnection& connection)
{
    return connection.cursorCapabilities(BaseCursorWord::Keyset) != 0 ||
        connection.cursorCapabilities(BaseCursorWord::Dynamic) != 0 ||
        connection.cursorCapabilities(BaseCursorWord::Static) != 0;
}
}  // namespace

SQLRETURN BaseStatement::bindCol(SQLUSMALLINT columnNumber, SQLSMALLINT targetType, SQLPOINTER targetValue,
                                 SQLLEN bufferLength, SQLLEN* strLenOrInd)
{
    BaseStatementCall call(*this, SQL_API_SQLBINDCOL);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (columnNumber == 0 && !offersScrolling(connection_)) {
        postError(kKindNotImplemented);
        return call.exit(SQL_ERROR);
    }
    // A record number is a SQLSMALLINT.
    if (columnNumber > 0x7fff) {
        postError(kKindInvalidNumber);
        return call.exit(SQL_ERROR);
    }
    const auto column = static_cast<SQLSMALLINT>(columnNumber);
    BaseAXD& descriptor = ard();
    if (!descriptor.record(column) && descriptor.setRecordCount(column) != 0)
        return call.exit(SQL_ERROR);
    flags2 |= kStmt2BindingsChanged;
    BaseAXDRecord& record = *descriptor.axdRecord(column);

    if (!targetValue) {
        if (beforeUnbind() != 0)
            return call.exit(SQL_ERROR);
        record.dataPtr = nullptr;
        descriptor.forgetUsingStatements();
        highestBoundColumn = 0;
        for (SQLSMALLINT n = descriptor.count(); n > 0; --n)
            if (descriptor.record(n)->dataPtr) {
                highestBoundColumn = static_cast<SQLUSMALLINT>(n);
                break;
            }
        return call.exit(SQL_SUCCESS);
    }

    SQLSMALLINT cType = targetType;
    if ((cType == SQL_C_DATE || cType == SQL_C_TIME || cType == SQL_C_TIMESTAMP) &&
        (connection_.environment().isOdbc2() || (connection_.options().workArounds2 & kWorkAround2TypedDateTime)))
        cType = static_cast<SQLSMALLINT>(cType + 82);
    const SQLLEN fixed = fixedOctetLength(cType);
    const SQLLEN octetLength = fixed != 0 ? fixed : bufferLength;
    record.recFlags |= kRecBound;
    record.type = record.cType = cType;
    if (const SQLSMALLINT code = intervalCodeOf(cType))
        record.intervalCode = code;
    record.octetLength = octetLength;
    record.precision = static_cast<SQLSMALLINT>(octetLength);
    record.dataPtr = targetValue;
    record.octetLengthPtr = strLenOrInd;
    record.indicatorPtr = strLenOrInd;
    descriptor.forgetUsingStatements();
    if (columnNumber > highestBoundColumn)
        highestBoundColumn = columnNumber;
    return call.exit(SQL_SUCCESS);
}

int BaseStatement::unbindColumns()
{
    if (beforeUnbind() != 0)
        return 1;
    BaseAXD& descriptor = ard();
    for (SQLSMALLINT n = 0; n <= descriptor.count(); ++n)
        if (BaseAXDRecord* record = descriptor.axdRecord(n)) {
            record->dataPtr = nullptr;
            record->forgetBindOffset();
        }
    descriptor.forgetUsingStatements();
    flags2 &= ~kStmt2BindingsChanged;
    highestBoundColumn = 0;
    return 0;
}
