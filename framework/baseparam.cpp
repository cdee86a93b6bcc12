// framework/baseparam.cpp
//
// Binding and describing parameters: SQLBindParameter writes the APD and IPD records and checks
// them, SQLNumParams counts the markers (with the return value of {? = call}), and
// checkParameterRecord completes a binding before its first use: fixed precisions and lengths,
// the timestamp precision rules and the C types' octet lengths. The conversion rules themselves
// are the driver's (checkParameterConversion), which reaches the conversion engine; the framework
// never calls it directly. SQLDescribeParam is not offered, so describeParam has no export.
#include <climits>

#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "framework/baseerr.h"
#include "framework/baseoptions.h"
#include "framework/basestmt.h"
#include "resources/tzmessageids.h"

namespace {
constexpr std::uint16_t kKindOutputUnsupported = 95;  // HY105
constexpr std::uint16_t kKindBadPrecision = 94;  // HY104
// TruncateOversizedColumnValues: a negative NUMERIC scale is let through.
constexpr std::uint32_t kConn2TruncateOversized = 0x200000;

// WorkArounds bits read by the binding.
constexpr std::uint32_t kWaNumericWide = 0x80000;  // NUMERIC and DECIMAL as precision 40, scale 20
constexpr std::uint32_t kWaSizeZero = 0x100000;  // ColumnSize 0: NUMERIC 15, text 256
constexpr std::uint32_t kWaSizeMinusOne = 0x200000;  // ColumnSize -1 for text: 2000
constexpr std::uint32_t kWaFreeBuffersAtBind = 0x20000000;

// The C types whose buffer size comes from the application's BufferLength. fixedCTypeLength gives
// 0 for them, so checkParameterRecord leaves that length as bound.
bool isVariableCType(SQLSMALLINT cType) { return cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY; }

// The types for which bindParameter replaces a ColumnSize of 0 or -1 under the workaround bits.
// The long types are not among them and keep the size they were given.
bool isTextOrBinarySqlType(SQLSMALLINT t)
{
    return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR || t == SQL_BINARY ||
        t == SQL_VARBINARY;
}

// The interval's leading precision from ColumnSize and DecimalDigits, by the ODBC rule: the
// column size less the digits and separators after the leading field.
SQLINTEGER leadingPrecision(SQLSMALLINT sqlType, SQLULEN columnSize, SQLSMALLINT digits)
{
    // Clamped before the cast, since a ColumnSize of -1 arrives as the largest unsigned value and
    // would turn negative as a signed integer.
    const auto size = static_cast<SQLINTEGER>(columnSize > INT_MAX ? INT_MAX : columnSize);
    const SQLINTEGER d = digits > 0 ? digits : 0;
    switch (sqlType) {
    // The decimal point counts when there are fraction digits: size 9 with 6 digits leaves 9 - 7 =
    // 2, size 2 with none leaves 2.
    case SQL_INTERVAL_SECOND: return size - (d > 0 ? d + 1 : 0);
    case SQL_INTERVAL_YEAR_TO_MONTH:
    case SQL_INTERVAL_DAY_TO_HOUR:
    case SQL_INTERVAL_HOUR_TO_MINUTE: return size - 3;
    case SQL_INTERVAL_DAY_TO_MINUTE: return size - 6;
    // The 9 is " hh:mm:ss" behind the day field; a fraction adds its point and digits. Size 18
    // with 6 digits leaves 18 - 16 = 2 digits for the day.
    case SQL_INTERVAL_DAY_TO_SECOND: return size - (d > 0 ? d + 10 : 9);
    case SQL_INTERVAL_HOUR_TO_SECOND: return size - (d > 0 ? d + 7 : 6);
    case SQL_INTERVAL_MINUTE_TO_SECOND: return size - (d > 0 ? d + 4 : 3);
    default: return size;  // the single-field intervals
    }
}

// The datetime or interval code of a C type.
SQLSMALLINT cTypeIntervalCode(SQLSMALLINT cType)
{
    // 91, 92 and 93 become 1, 2 and 3. The ODBC 2 numbers fall outside this range, so
    // bindParameter must have mapped them before.
    if (cType >= SQL_C_TYPE_DATE && cType <= SQL_C_TYPE_TIMESTAMP)
        return static_cast<SQLSMALLINT>(cType - SQL_C_TYPE_DATE + 1);
    // The concise interval types are 100 plus their code, so 101 to 113 give 1 to 13.
    if (cType >= SQL_C_INTERVAL_YEAR && cType <= SQL_C_INTERVAL_MINUTE_TO_SECOND)
        return static_cast<SQLSMALLINT>(cType - 100);
    return 0;
}

// A 16-bit precision field holds at most 32767; the full size stays in the length.
SQLSMALLINT clampPrecision(SQLULEN size) { return static_cast<SQLSMALLINT>(size > SHRT_MAX ? SHRT_MAX : size); }

// The octet length of C types of a fixed size, 0 for the others.
SQLLEN fixedCTypeLength(SQLSMALLINT cType)
{
    // The sizes are those of the ODBC C structures: a numeric is 3 bytes of precision, scale and
    // sign plus 16 of value, a timestamp six 16-bit fields plus a 32-bit fraction.
    switch (cType) {
    case SQL_C_NUMERIC: return 19;
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_FLOAT: return 4;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT: return 2;
    case SQL_C_DOUBLE:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT: return 8;
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME: return 6;
    case SQL_C_TYPE_TIMESTAMP: return 16;
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_BIT: return 1;
    // An interval structure takes 28 bytes: 4 for its type, 4 for the sign with padding, and five
    // 32-bit fields.
    default: return cType >= SQL_C_INTERVAL_YEAR && cType <= SQL_C_INTERVAL_MINUTE_TO_SECOND ? 28 : 0;
    }
}
}  // namespace

int BaseStatement::putParameterValue(SQLUSMALLINT, const void*, SQLLEN, int)
{
    postError(kKindNotImplemented);
    return 1;
}

// Accepts every pair of types. The C type is passed by reference because checkParameterRecord
// picks the octet length by whatever type this call leaves in it.
int BaseStatement::checkParameterConversion(SQLUSMALLINT, SQLSMALLINT&, SQLSMALLINT) { return 0; }

int BaseStatement::getParameterDescription(SQLUSMALLINT, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*)
{
    // Nothing describes a statement's input here: an answer without a description would be a
    // failure without a diagnostic.
    postError(kKindNotImplemented);
    return 1;
}

// The marker count without the one of {? = call}: "{? = call p(?, ?)}" has 3 markers and gives 2.
// The test for a count above 0 keeps the subtraction from wrapping to 65535.
SQLUSMALLINT BaseStatement::getDriverParameterCount() const
{
    return static_cast<SQLUSMALLINT>(parameterCount - ((flags2 & kStmt2ReturnValue) && parameterCount > 0 ? 1 : 0));
}

// Null above the marker count, even if the application has bound a record with that number.
BaseIPDRecord* BaseStatement::getParameterRecord(SQLUSMALLINT parameter) const
{
    return parameter <= parameterCount ? ipd().ipdRecord(static_cast<SQLSMALLINT>(parameter)) : nullptr;
}

// Driver numbers leave out the return value, so with {? = call p(?, ?)} driver parameter 1 is
// record 2. With a current-row condition, driver parameter 3 is then record 1 of currentRowIpd_;
// without one it maps to record 4 and gives null.
BaseIPDRecord* BaseStatement::getDriverParameterRecord(SQLUSMALLINT parameter) const
{
    // The values of the current-row condition follow the statement's own parameters.
    const SQLUSMALLINT own = getDriverParameterCount();
    if (parameter > own && (flags2 & kStmt2CurrentRow) && currentRowIpd_)
        return currentRowIpd_->ipdRecord(static_cast<SQLSMALLINT>(parameter - own));
    const SQLUSMALLINT shift = (flags2 & kStmt2ReturnValue) ? 1 : 0;
    return getParameterRecord(static_cast<SQLUSMALLINT>(parameter + shift));
}

SQLRETURN BaseStatement::numParams(SQLSMALLINT* parameterCountPtr)
{
    BaseStatementCall call(*this, SQL_API_SQLNUMPARAMS);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (cursorState_ == BaseCursorState::Allocated) {
        postError(kKindSequenceError);
        return call.exit(SQL_ERROR);
    }
    // The return value's marker is included here, unlike in getDriverParameterCount. A null
    // pointer is accepted and nothing is stored.
    if (parameterCountPtr)
        *parameterCountPtr = static_cast<SQLSMALLINT>(parameterCount);
    return call.exit(SQL_SUCCESS);
}

// The direction is settled first, then the descriptors grow, the binding is checked, and the IPD
// and APD records are written. A failure in the checks at the end returns an error but leaves the
// new binding in the records.
SQLRETURN BaseStatement::bindParameter(SQLUSMALLINT parameterNumber, SQLSMALLINT inputOutputType, SQLSMALLINT valueType,
                                       SQLSMALLINT parameterType, SQLULEN columnSize, SQLSMALLINT decimalDigits,
                                       SQLPOINTER parameterValue, SQLLEN bufferLength, SQLLEN* strLenOrInd)
{
    BaseStatementCall call(*this, SQL_API_SQLBINDPARAMETER);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    const bool output = inputOutputType == SQL_PARAM_OUTPUT || inputOutputType == SQL_PARAM_INPUT_OUTPUT;
    // An output of variable length with room announced needs an address to write to. Types of
    // fixed size are not tested here.
    if (output && bufferLength > 0 && !parameterValue && isVariableCType(valueType)) {
        postError(kKindNullPointer);
        return call.exit(SQL_ERROR);
    }

    // The type used: input-output goes as input; output only as a procedure's return value.
    const std::uint32_t connectionFlags = connection_.flags();
    SQLSMALLINT typeUsed = inputOutputType;
    bool sentAsInput = false;
    // This length forces input whatever direction was asked, and comes first so that an output
    // binding with it is not refused below.
    if (bufferLength == -1) {
        typeUsed = SQL_PARAM_INPUT;
    } else if (inputOutputType != SQL_PARAM_INPUT && !(connectionFlags & kConnParameterTypesKept)) {
        if (inputOutputType == SQL_PARAM_INPUT_OUTPUT) {
            typeUsed = SQL_PARAM_INPUT;
            sentAsInput = true;
        } else if (inputOutputType != SQL_PARAM_OUTPUT || parameterNumber != 1 ||
                   !(connectionFlags & kConnReturnValueOutput)) {
            // Left here are outputs other than parameter 1, and parameter 1 too when the
            // connection does not allow a return value as output.
            postError(kKindOutputUnsupported);
            return call.exit(SQL_ERROR);
        }
    }

    const auto number = static_cast<SQLSMALLINT>(parameterNumber);
    // The counts grow but do not shrink: binding parameter 1 after parameter 3 keeps three
    // records.
    if ((apd().count() < number && apd().setRecordCount(number) != 0) ||
        (ipd().count() < number && ipd().setRecordCount(number) != 0))
        return call.exit(SQL_ERROR);

    // ODBC 2 names the date and time types by their old numbers.
    if (connection_.environment().isOdbc2()) {
        // 9, 10 and 11 become 91, 92 and 93. This precedes the check and the record writes, so
        // both see the ODBC 3 codes alone.
        if (valueType >= SQL_DATE && valueType <= SQL_TIMESTAMP)
            valueType = static_cast<SQLSMALLINT>(valueType + 82);
        if (parameterType >= SQL_DATE && parameterType <= SQL_TIMESTAMP)
            parameterType = static_cast<SQLSMALLINT>(parameterType + 82);
    }
    // Checks the direction the application gave, not typeUsed, and runs before any field is
    // written, so a refused binding leaves an earlier one's fields intact.
    if (checkParameterBinding(parameterNumber, inputOutputType, valueType, parameterType, columnSize, decimalDigits,
                              bufferLength) != 0)
        return call.exit(SQL_ERROR);

    BaseIPDRecord& ipdRecord = *ipd().ipdRecord(number);
    ipdRecord.setType(parameterType);
    ipdRecord.intervalPrecision = 0;
    if (parameterType >= SQL_INTERVAL_YEAR && parameterType <= SQL_INTERVAL_MINUTE_TO_SECOND)
        ipdRecord.intervalPrecision = leadingPrecision(parameterType, columnSize, decimalDigits);
    // Cleared because the cases below set only some of these fields, and a rebinding would
    // otherwise keep values of the previous type.
    ipdRecord.length = 0;
    ipdRecord.octetLength = 0;
    ipdRecord.precision = 0;
    ipdRecord.scale = 0;
    const std::uint32_t workArounds = connection_.workArounds();
    switch (parameterType) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        if (workArounds & kWaNumericWide) {
            ipdRecord.precision = 40;
            ipdRecord.scale = 20;
        } else if (columnSize == 0 && (workArounds & kWaSizeZero)) {
            // The scale stays 0 here: DecimalDigits is dropped along with the missing size.
            ipdRecord.precision = 15;
        } else {
            ipdRecord.precision = clampPrecision(columnSize);
            ipdRecord.scale = decimalDigits;
        }
        break;
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
        ipdRecord.precision = clampPrecision(columnSize);
        ipdRecord.scale = decimalDigits;
        break;
    default:
        // The replacement comes before the size is stored, so length, octet length and precision
        // all follow it: 0 becomes 256 in all three.
        if (isTextOrBinarySqlType(parameterType)) {
            if (columnSize == 0 && (workArounds & kWaSizeZero))
                columnSize = 256;
            else if (columnSize == static_cast<SQLULEN>(-1) && (workArounds & kWaSizeMinusOne))
                columnSize = 2000;
        }
        ipdRecord.length = columnSize;
        // With a 64-bit SQLULEN, a ColumnSize of -1 that was not replaced stays whole in the
        // length, while the octet length stops at LLONG_MAX and the precision at 32767.
        ipdRecord.octetLength =
            columnSize > static_cast<SQLULEN>(LLONG_MAX) ? LLONG_MAX : static_cast<SQLLEN>(columnSize);
        ipdRecord.precision = clampPrecision(columnSize);
        ipdRecord.scale = decimalDigits;
        break;
    }
    // Copies of the values as bound, because checkParameterRecord may overwrite the originals: an
    // SQL_INTEGER bound with size 0 keeps 0 here while its precision becomes 10.
    ipdRecord.parameterPrecision = ipdRecord.precision;
    ipdRecord.parameterScale = ipdRecord.scale;
    // Both directions are kept: the one the application asked for and the one in effect.
    ipdRecord.parameterTypeBound = inputOutputType;
    ipdRecord.parameterType = typeUsed;
    ipdRecord.inOutSentAsInput = sentAsInput;
    if (sentAsInput)
        flags2 |= kStmt2InOutSentAsInput;
    // An earlier check says nothing about the new binding, so the record must be completed again.
    ipdRecord.parameterValidated = false;

    BaseAXDRecord& apdRecord = *apd().axdRecord(number);
    apdRecord.setType(valueType);
    apdRecord.intervalCode = cTypeIntervalCode(valueType);
    apdRecord.dataPtr = parameterValue;
    apdRecord.octetLength = bufferLength;
    apdRecord.scale = decimalDigits;
    // SQLBindParameter has one argument for the length and the null indicator, so both fields
    // point to the same place.
    apdRecord.indicatorPtr = strLenOrInd;
    apdRecord.octetLengthPtr = strLenOrInd;
    apd().forgetUsingStatements();

    // Input parameters wait until their first use, so their precision errors do not show at the
    // bind call. Other directions are completed now, without a row check: a text type of length 0
    // fails whatever its indicator holds.
    if (typeUsed != SQL_PARAM_INPUT && checkParameterRecord(parameterNumber, &apdRecord, ipdRecord, false) != 0)
        return call.exit(SQL_ERROR);
    if (cursorState_ == BaseCursorState::Allocated && (workArounds & kWaFreeBuffersAtBind) &&
        freeParameterBuffers(false) != 0)
        return call.exit(SQL_ERROR);
    return call.exit(SQL_SUCCESS);
}

// Returns 0, or 1 after posting. It writes the completed values into the records, and apdRecord
// may be null, in which case only the IPD side is completed.
int BaseStatement::checkParameterRecord(SQLUSMALLINT parameter, BaseAXDRecord* apdRecord, BaseIPDRecord& ipdRecord,
                                        bool rowCheck)
{
    // Set before the checks, so it tells that they were run, not that they passed.
    ipdRecord.parameterValidated = true;
    const SQLSMALLINT sqlType = ipdRecord.conciseType();
    SQLSMALLINT cType = apdRecord ? apdRecord->cType : SQL_C_DEFAULT;
    // The call may replace the local cType; the type in the APD record itself is not changed.
    if (checkParameterConversion(parameter, cType, sqlType) != 0)
        return 1;
    const bool binaryPrecision = connection_.options().columnFlags & kColumnReportBinaryPrecision;
    // For types whose size is fixed, whatever ColumnSize and DecimalDigits the application passed
    // is replaced.
    auto fixed = [&](SQLSMALLINT precision, SQLULEN length) {
        ipdRecord.precision = precision;
        ipdRecord.length = length;
        ipdRecord.scale = 0;
    };
    switch (sqlType) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        if (ipdRecord.scale < 0 && !(connection_.flags2() & kConn2TruncateOversized)) {
            postErrorMessage(kKindInconsistentDescriptor, kMsgNumericScaleNegative)->addIntParam(parameter);
            return 1;
        }
        // ColumnSize 0 arrives here as precision 0 unless a workaround bit turned it into 15 or 40
        // at the binding.
        if (ipdRecord.precision == 0) {
            postErrorMessage(kKindBadPrecision, kMsgNumericPrecisionZero);
            return 1;
        }
        break;
    case SQL_INTEGER: fixed(10, 4); break;
    case SQL_SMALLINT: fixed(5, 2); break;
    case SQL_BIT: fixed(1, 1); break;
    case SQL_TINYINT: fixed(3, 1); break;
    case SQL_BIGINT: fixed(20, 8); break;
    case SQL_FLOAT:
    // 53 and 24 count the bits of the mantissa, 15 and 7 its decimal digits.
    case SQL_DOUBLE: fixed(binaryPrecision ? 53 : 15, 8); break;
    case SQL_REAL: fixed(binaryPrecision ? 24 : 7, 4); break;
    case SQL_TYPE_TIMESTAMP: {
        const SQLSMALLINT precision = ipdRecord.precision;
        // A reference, so the scale derived below lands in the record. A derived -4 or -2 would
        // fail the negative test on a second pass, so the step relies on running once per binding.
        SQLSMALLINT& scale = ipdRecord.scale;
        if (scale < 0) {
            postError(kKindInconsistentDescriptor);
            return 1;
        }
        if (scale == 0) {
            // The precision is the length of the timestamp's text: 13 ends after the hour and
            // lacks four digits, 16 ends after the minute and lacks two. 19 has whole seconds and
            // keeps scale 0; beyond it come the point and the fraction, so 26 gives 6. 20 would be
            // a point without digits and is refused.
            if (precision == 13)
                scale = -4;
            else if (precision == 16)
                scale = -2;
            else if (precision >= 21 && precision <= 29)
                scale = static_cast<SQLSMALLINT>(precision - 20);
            else if (precision != 19) {
                postErrorMessage(kKindBadPrecision, kMsgTimestampPrecision)
                    ->addIntParam(parameter)
                    ->addIntParam(precision);
                return 1;
            }
        } else if (scale <= 9 && precision != scale + 20) {
            // Given digits must agree with the size: 23 with scale 3 passes, 26 with scale 3 does
            // not.
            postErrorMessage(kKindInconsistentDescriptor, kMsgTimestampPrecisionScale)
                ->addIntParam(parameter)
                ->addIntParam(precision)
                ->addIntParam(scale);
            return 1;
        }
        break;
    }
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
        if (ipdRecord.length == 0) {
            if (rowCheck && apdRecord) {
                // A NULL needs no length, so the row about to be sent is looked up through its
                // indicator, or its octet length pointer if there is none. Any other value with
                // length 0 is refused.
                const BaseBindTarget target = apdRecord->targetAt(apd().bindType(), currentParameterRow);
                const SQLLEN* indicator = target.indicator ? target.indicator : target.octetLength;
                if (indicator && readIndicator(indicator) == SQL_NULL_DATA)
                    break;
            }
            postErrorMessage(kKindBadPrecision, kMsgNumericPrecisionZero);
            return 1;
        }
        break;
    case SQL_GUID:
        // The precision is the ColumnSize from the binding, which must be the 16 bytes of a GUID.
        if (ipdRecord.precision != 16) {
            postError(kKindInconsistentDescriptor);
            return 1;
        }
        break;
    default: break;
    }
    if (apdRecord) {
        // BufferLength carries no meaning for a C type of fixed size, so the real size replaces
        // it. A result of 0 keeps the application's length.
        if (const SQLLEN size = fixedCTypeLength(cType); size != 0)
            apdRecord->octetLength = size;
    }
    return 0;
}

SQLRETURN BaseStatement::describeParam(SQLUSMALLINT parameter, SQLSMALLINT* sqlType, SQLULEN* size,
                                       SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable)
{
    BaseStatementCall call(*this, SQL_API_SQLDESCRIBEPARAM);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (cursorState_ == BaseCursorState::Allocated) {
        postError(kKindSequenceError);
        return call.exit(SQL_ERROR);
    }
    // Numbers follow the markers from 1, with the return value of {? = call} counted as the first.
    if (parameter == 0 || parameter > parameterCount) {
        postError(kKindInvalidNumber);
        return call.exit(SQL_ERROR);
    }
    // A procedure call has its parameters described by the procedure; other statements go to
    // getParameterDescription, which here posts and fails.
    const int failed = callStatement ? describeProcedureParam(parameter, sqlType, size, decimalDigits, nullable)
                                     : getParameterDescription(parameter, sqlType, size, decimalDigits, nullable);
    return call.exit(failed != 0 ? SQL_ERROR : SQL_SUCCESS);
}
