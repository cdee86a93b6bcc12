// framework/baseputdata.cpp
//
// Data at execution: SQLParamData hands out the token of the parameter the execution stopped at
// and, once SQLPutData collected its pieces, gives the value to the driver and resumes the walk
// after it. Pieces of text and binary values are appended to the IPD record's pending value,
// which grows as they come; a limit applies only where the binding gave one, counted in the
// unit of the binding: characters for text (UTF-16 units for SQL_C_WCHAR), bytes for binary
// data and twice that for hexadecimal text.
#include <cstring>

#include "foundation/zotext.h"
#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "framework/baseerr.h"
#include "framework/basestmt.h"
#include "resources/tzmessageids.h"

namespace {
constexpr std::uint16_t kKindMixedNull = 77;  // HY020
constexpr std::size_t kOtherTypeLimit = 4096;

bool isVariableCType(SQLSMALLINT cType) { return cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY; }

std::size_t wideBytes(const void* data)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t n = 0;
    while (bytes[2 * n] != 0 || bytes[2 * n + 1] != 0)
        ++n;
    return 2 * n;
}

// A piece's size in the limit's unit: bytes, UTF-16 units, or characters of the narrow text.
// UTF-8 text counts a character by its first byte, so one split between two pieces counts once.
std::size_t unitsOf(const char* data, std::size_t bytes, SQLSMALLINT cType, ZoTextEncoding narrow, bool characters)
{
    if (!characters)
        return bytes;
    if (cType == SQL_C_WCHAR)
        return bytes / 2;
    if (narrow != ZoTextEncoding::Utf8)
        return charCount({data, bytes}, narrow);
    std::size_t n = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        if ((static_cast<unsigned char>(data[i]) & 0xC0) != 0x80)
            ++n;
    return n;
}

// The longest start of the piece that stays within `room` units.
std::size_t bytesWithin(const char* data, std::size_t bytes, SQLSMALLINT cType, ZoTextEncoding narrow, bool characters,
                        std::size_t room)
{
    if (!characters)
        return bytes < room ? bytes : room;
    if (cType == SQL_C_WCHAR)
        return 2 * room < bytes ? 2 * room : bytes;
    std::size_t n = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        const bool starts = narrow != ZoTextEncoding::Utf8 || (static_cast<unsigned char>(data[i]) & 0xC0) != 0x80;
        if (starts && n++ == room)
            return i;
    }
    return bytes;
}
}  // namespace

SQLRETURN BaseStatement::paramDataBody(SQLPOINTER* value)
{
    if (cursorState_ != BaseCursorState::NeedData && cursorState_ != BaseCursorState::PutData) {
        postError(kKindSequenceError);
        return SQL_ERROR;
    }
    diagnostics().currentRow = &currentParameterRow;
    if (cursorState_ == BaseCursorState::PutData) {
        const SQLUSMALLINT n = dataAtExecParameter;
        BaseIPDRecord& ipdRecord = *ipd().ipdRecord(static_cast<SQLSMALLINT>(n));
        SQLSMALLINT cType = apd().axdRecord(static_cast<SQLSMALLINT>(n))->cType;
        if (cType == SQL_C_DEFAULT && checkParameterConversion(n, cType, ipdRecord.conciseType()) != 0)
            return failExecution();
        const auto driverNumber = static_cast<SQLUSMALLINT>((flags2 & kStmt2ReturnValue) ? n - 1 : n);
        if (isVariableCType(cType)) {
            const bool isNull = ipdRecord.pendingLength < 0;
            if (putParameterValue(driverNumber, isNull ? nullptr : ipdRecord.pendingData.data(),
                                  isNull ? SQL_NULL_DATA : ipdRecord.pendingLength, 0) != 0) {
                postErrorMessage(kKindGeneralError, kMsgParameterRefused)->addIntParam(n);
                return failExecution();
            }
        }
        bool needData = false, touched = false;
        cursorState_ = kind_ == BaseStatementKind::Prepared ? BaseCursorState::Prepared : BaseCursorState::Allocated;
        if (executeStatement(n, needData, touched) != 0)
            return failExecution();
        if (!needData) {
            checkQueryConcurrency();
            return SQL_SUCCESS;
        }
    }
    // The execution waits at a value: its token is the address the application bound for it.
    BaseAXDRecord& apdRecord = *apd().axdRecord(static_cast<SQLSMALLINT>(dataAtExecParameter));
    BaseIPDRecord& ipdRecord = *ipd().ipdRecord(static_cast<SQLSMALLINT>(dataAtExecParameter));
    ipdRecord.pendingLength = 0;
    ipdRecord.pendingData.clear();
    if (value)
        *value = apdRecord.targetAt(apd().bindType(), currentParameterRow).data;
    cursorState_ = BaseCursorState::ParamData;
    return SQL_NEED_DATA;
}

SQLRETURN BaseStatement::failExecution()
{
    // A failed SQLExecDirect leaves nothing prepared; a failed SQLExecute keeps its preparation.
    freePendingValues();
    currentParameterRow = 0;
    dataAtExecParameter = 0;
    if (kind_ == BaseStatementKind::Prepared)
        cursorState_ = BaseCursorState::Prepared;
    else
        resetStatement(false, false);
    return SQL_ERROR;
}

SQLRETURN BaseStatement::putDataBody(SQLPOINTER data, SQLLEN strLenOrInd)
{
    if (cursorState_ != BaseCursorState::ParamData && cursorState_ != BaseCursorState::PutData) {
        postError(kKindSequenceError);
        return SQL_ERROR;
    }
    diagnostics().currentRow = &currentParameterRow;
    const SQLUSMALLINT n = dataAtExecParameter;
    BaseIPDRecord& ipdRecord = *ipd().ipdRecord(static_cast<SQLSMALLINT>(n));
    SQLSMALLINT cType = apd().axdRecord(static_cast<SQLSMALLINT>(n))->cType;
    const SQLSMALLINT sqlType = ipdRecord.conciseType();
    if (cType == SQL_C_DEFAULT && checkParameterConversion(n, cType, sqlType) != 0)
        return SQL_ERROR;
    const bool isNull = strLenOrInd == SQL_NULL_DATA;
    if (cursorState_ == BaseCursorState::PutData && isNull != (ipdRecord.pendingLength < 0)) {
        postError(kKindMixedNull);
        return SQL_ERROR;
    }
    if (!isVariableCType(cType)) {
        // A number, date or structure comes whole, in one piece.
        if (cursorState_ == BaseCursorState::PutData) {
            postError(kKindOutOfRange);
            return SQL_ERROR;
        }
        const auto driverNumber = static_cast<SQLUSMALLINT>((flags2 & kStmt2ReturnValue) ? n - 1 : n);
        if (putParameterValue(driverNumber, isNull ? nullptr : data, strLenOrInd, 0) != 0) {
            postErrorMessage(kKindGeneralError, kMsgParameterRefused)->addIntParam(n);
            return SQL_ERROR;
        }
        ipdRecord.pendingLength = isNull ? -1 : 0;
        cursorState_ = BaseCursorState::PutData;
        return SQL_SUCCESS;
    }
    if (isNull) {
        ipdRecord.pendingLength = -1;
        cursorState_ = BaseCursorState::PutData;
        return SQL_SUCCESS;
    }
    std::size_t bytes = 0;
    if (strLenOrInd >= 0) {
        bytes = static_cast<std::size_t>(strLenOrInd);
    } else if (strLenOrInd == SQL_NTS && data) {
        bytes = cType == SQL_C_WCHAR ? wideBytes(data) : std::strlen(static_cast<const char*>(data));
    } else {
        postErrorMessage(kKindInvalidLength, kMsgParameterLength)->addIntParam(n);
        return SQL_ERROR;
    }
    if (bytes > 0 && !data) {
        postError(kKindNullPointer);
        return SQL_ERROR;
    }

    // The limit, in characters for text into a text type, else in bytes (hexadecimal text for
    // a binary type takes two characters a byte).
    const bool textType = sqlType == SQL_CHAR || sqlType == SQL_VARCHAR || sqlType == SQL_WCHAR ||
        sqlType == SQL_WVARCHAR || sqlType == SQL_LONGVARCHAR || sqlType == SQL_WLONGVARCHAR;
    const bool hexText =
        cType != SQL_C_BINARY && (sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY);
    const bool characters = cType != SQL_C_BINARY && (textType || hexText);
    std::size_t limit = kOtherTypeLimit;
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR: limit = ipdRecord.length; break;
    case SQL_BINARY:
    case SQL_VARBINARY: limit = hexText ? 2 * ipdRecord.length : ipdRecord.length; break;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_LONGVARBINARY: {
        const auto expected = static_cast<std::size_t>(ipdRecord.expectedLength);
        limit = expected == 0 ? SIZE_MAX : hexText ? 2 * expected : expected;
        break;
    }
    default: break;
    }
    const ZoTextEncoding narrow = connection_.narrowEncoding();
    const auto* piece = static_cast<const char*>(data);
    // Counts add up piece by piece except for a multi-byte code page other than UTF-8, whose
    // character split between two pieces only the whole text counts right.
    const bool additive = !characters || cType == SQL_C_WCHAR || narrow == ZoTextEncoding::Utf8 ||
        narrow == ZoTextEncoding::Utf16 || stepsByByte(narrow);
    if (!additive || ipdRecord.pendingCountedBytes != ipdRecord.pendingData.size()) {
        ipdRecord.pendingUnits = limit == SIZE_MAX
            ? 0
            : unitsOf(ipdRecord.pendingData.data(), ipdRecord.pendingData.size(), cType, narrow, characters);
        ipdRecord.pendingCountedBytes = ipdRecord.pendingData.size();
    }
    const std::size_t held = limit == SIZE_MAX ? 0 : ipdRecord.pendingUnits;
    if (limit != SIZE_MAX && held + unitsOf(piece, bytes, cType, narrow, characters) > limit) {
        if (!connection_.environment().isOdbc2()) {
            postError(kKindStringTooLong);
            return SQL_ERROR;
        }
        postWarning(kKindTruncated);
        bytes = bytesWithin(piece, bytes, cType, narrow, characters, held < limit ? limit - held : 0);
    }
    ipdRecord.pendingData.append(piece ? piece : "", bytes);
    ipdRecord.pendingLength = static_cast<SQLLEN>(ipdRecord.pendingData.size());
    if (limit != SIZE_MAX) {
        ipdRecord.pendingUnits += unitsOf(piece, bytes, cType, narrow, characters);
        ipdRecord.pendingCountedBytes = ipdRecord.pendingData.size();
    }
    cursorState_ = BaseCursorState::PutData;
    return SQL_SUCCESS;
}
