// informix/infparam.cpp
//
// Parameter values in the forms the SQLI bind sends: the Informix type of each parameter from its
// SQL type (refined by the type the server described for it), its value converted by the
// conversion engine into that type's in-memory form, then passed through the translation
// library. Every buffer is sized from the value it receives, never from a size the application
// announced: text carries its real length (so LVARCHAR values go without padding), decimals are
// bounded to the 32 digits Informix keeps, and raw binary images are checked before the bind
// trusts them. Wide SQL types travel as their narrow twins, which the server knows.
#include <algorithm>
#include <climits>
#include <cstring>

#include "foundation/zodate.h"
#include "foundation/zoerror.h"
#include "foundation/zoscramble.h"
#include "foundation/zotext.h"
#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "framework/baseerr.h"
#include "informix/infconn.h"
#include "informix/infstmt.h"
#include "resources/tzmessageids.h"
#include "statement/basedatetime.h"
#include "statement/basetosql.h"

namespace {
constexpr std::uint16_t kKindBadPrecision = 94;  // HY104
constexpr std::int32_t kInformixDayZero = 2415020;  // the day number of 1899-12-31
constexpr std::size_t kDecimalDigitLimit = 32;
// The bytes of SQLIDecimal that stand before its digit pairs. encodeFixed copies these and then
// digitCount bytes, so the number has to follow any change to that structure's layout.
constexpr std::size_t kDecimalHeader = 6;

// The narrow twin of a wide SQL type: the server has no wide types.
SQLSMALLINT narrowSqlType(SQLSMALLINT t)
{
    return t == SQL_WCHAR ? SQL_CHAR : t == SQL_WVARCHAR ? SQL_VARCHAR : t == SQL_WLONGVARCHAR ? SQL_LONGVARCHAR : t;
}

// Informix has no short binary type: a binary value is BYTE long data. A character value for a
// column described as CLOB is long data too, since the column takes only a smart large object,
// which long data is uploaded into.
SQLSMALLINT longDataSqlType(SQLSMALLINT t, const SQLIValue* d)
{
    if (t == SQL_BINARY || t == SQL_VARBINARY)
        return SQL_LONGVARBINARY;
    // Without a description the value stays ordinary text, because nothing then says that the
    // column is a CLOB. The test names only the narrow types, so a wide type has to pass through
    // narrowSqlType first.
    if (d && d->isSmartLob() && d->effectiveId() == kSQLIExtendedClob && (t == SQL_CHAR || t == SQL_VARCHAR))
        return SQL_LONGVARCHAR;
    return t;
}

// The type the server described, a distinct type by its source, LVARCHAR and BOOLEAN by their codes.
SQLITypeCode describedType(const SQLIValue* d)
{
    // DISTINCT can stand for "nothing described" because decideParameter never compares against
    // it: each choice there then falls to the default for the SQL type.
    if (!d)
        return SQLI_TYPE_DISTINCT;  // nothing described
    // A distinct type is judged by the type it was made from, so that a parameter of a type built
    // on MONEY, for example, is treated as MONEY.
    const SQLITypeCode t =
        (d->typeWord & kSQLITypeDistinct) ? sqliTypeOf(static_cast<std::uint16_t>(d->sourceType)) : d->type();
    if ((t == SQLI_TYPE_EXTENDED_VARIABLE || t == SQLI_TYPE_EXTENDED_FIXED) &&
        d->effectiveId() == kSQLIExtendedLvarchar)
        return SQLI_TYPE_LVARCHAR;
    return t;
}

// The INTERVAL qualifiers of SQL types 101 to 113: leading precision 9, ending in FRACTION(5)
// where the type ends in SECOND.
constexpr std::uint16_t kIntervalQualifiers[] = {2304, 2338, 2372, 2406, 2440, 3759, 2818,
                                                 2886, 3400, 5199, 2920, 4719, 4239};

// Counts UTF-16 units up to the length in bytes, or up to a zero unit when the length is negative,
// so text passed with a negative length must be terminated. An odd last byte is dropped: 7 bytes
// give 3 units. Working on single bytes spares the data any alignment.
std::size_t wideUnits(const void* data, SQLLEN length)
{
    if (length >= 0)
        return static_cast<std::size_t>(length) / 2;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t n = 0;
    while (bytes[2 * n] != 0 || bytes[2 * n + 1] != 0)
        ++n;
    return n;
}

// Fields of interval text: an optional sign, then the numbers of the qualifier's fields from its
// first to its last unit, and the fraction after a ".". False when the text does not fit.
bool parseIntervalText(std::string_view text, unsigned start, unsigned end, SQLIInterval& out)
{
    // start and end are unit codes taken from an interval qualifier; half a code is the index into
    // fields, so year is 0 and day is 4. On false, out may already hold some of the fields, and
    // the caller must discard it.
    std::size_t i = 0;
    auto blanks = [&] {
        while (i < text.size() && text[i] == ' ')
            ++i;
    };
    blanks();
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        out.negative = text[i++] == '-' ? 1 : 0;
    blanks();
    std::uint32_t* fields[] = {&out.year, &out.month, &out.day, &out.hour, &out.minute, &out.second};
    // A qualifier that ends in a fraction has an end code above that of seconds. Without the cap
    // the loop would run on past seconds and index beyond the six fields.
    const unsigned last = end > kSQLIUnitSecond ? kSQLIUnitSecond : end;
    for (unsigned unit = start; unit <= last; unit += 2) {
        if (unit != start) {
            // Any of the three separators is accepted between any two fields, so "3 04:05" and
            // "3-04-05" read alike. The separator is required: two fields never run together.
            if (i >= text.size() || !std::strchr("-: ", text[i]))
                return false;
            ++i;
        }
        // Ten digits are enough for the largest 32-bit number, 4294967295, and cannot overflow the
        // 64-bit sum. An eleventh digit is left unread, and then fails as a wrong separator or as
        // text left over at the end.
        std::uint64_t value = 0;
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - from < 10)
            value = value * 10 + static_cast<unsigned>(text[i++] - '0');
        if (i == from || value > UINT32_MAX)
            return false;
        *fields[unit / 2] = static_cast<std::uint32_t>(value);
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        // The fraction is kept in billionths: ".5" gives 5, which the second loop pads to
        // 500000000. Digits after the ninth are read but dropped, without rounding.
        std::uint32_t fraction = 0;
        int digits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if (digits < 9)
                fraction = fraction * 10 + static_cast<unsigned>(text[i] - '0'), ++digits;
        for (; digits < 9; ++digits)
            fraction *= 10;
        out.fraction = fraction;
    }
    blanks();
    // Anything left after the last field and its blanks makes the text invalid, so a value with
    // more fields than the qualifier is refused rather than cut.
    return i == text.size();
}

// What stands between the first two single quotes, with a sign before them moved inside.
std::string intervalBody(std::string_view text, bool& negative)
{
    // For "INTERVAL -'3 04' DAY TO HOUR" the result is "3 04" with negative set. Text without two
    // quotes comes back whole with negative false, and a sign in it is left for parseIntervalText
    // to read, as is one inside the quotes.
    negative = false;
    const std::size_t open = text.find('\'');
    const std::size_t close = open == std::string_view::npos ? open : text.find('\'', open + 1);
    if (close == std::string_view::npos)
        return std::string(text);
    negative = text.substr(0, open).find('-') != std::string_view::npos;
    return std::string(text.substr(open + 1, close - open - 1));
}

// NumericDigits to the base-100 form, at most 32 significant digits (rounded half up): an
// odd exponent gets a leading "0", an odd digit count a trailing one, each pair one byte.
int encodeDecimal(const NumericDigits& number, SQLIDecimal& out)
{
    // The digits are read as a fraction, 0.ddd times ten to the exponent. For 123.45 they are
    // "12345" with exponent 3: the odd exponent makes them "012345" with exponent 4, which gives
    // the pairs 01, 23 and 45 and the base-100 exponent 2. The clamp keeps a wrong digit count
    // from reading past the array.
    std::string digits(number.digits,
                       static_cast<std::size_t>(std::clamp<int>(number.digitCount, 0, kMaxNumericDigits)));
    int exponent = number.exponent;
    std::size_t lead = 0;
    // Dropping a leading zero moves the point one place, hence the lower exponent. It has to
    // happen before the limit is applied, so that the 32 digits kept are significant ones.
    while (lead < digits.size() && digits[lead] == '0')
        ++lead, --exponent;
    digits.erase(0, lead);
    if (digits.size() > kDecimalDigitLimit) {
        const bool up = digits[kDecimalDigitLimit] >= '5';
        digits.resize(kDecimalDigitLimit);
        // The carry runs leftwards through the nines. If all 32 digits were nines they are now
        // zeros: a "1" goes in front, the last zero is dropped to stay at 32 digits, and the
        // exponent grows by one, as when 0.99 becomes 1.0.
        for (std::size_t k = digits.size(); up && k-- > 0;) {
            if (digits[k] == '9') {
                digits[k] = '0';
                if (k == 0) {
                    digits.insert(digits.begin(), '1');
                    digits.pop_back();
                    ++exponent;
                }
            } else {
                ++digits[k];
                break;
            }
        }
    }
    // Trailing zeros carry no value in a fraction, so they go, including those the rounding has
    // just made. A number of zeros only ends up empty here and takes the early return below.
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    out = SQLIDecimal{};
    out.sign = number.negative ? 0 : 1;
    if (digits.empty())
        return 0;  // zero: no digit pairs
    // A base-100 exponent needs an even power of ten. The added zero may turn 32 digits into 33,
    // and the padding below makes them 34, so a full number can take 17 pairs, not 16.
    if (exponent % 2 != 0) {
        digits.insert(digits.begin(), '0');
        ++exponent;
    }
    if (digits.size() % 2 != 0)
        digits.push_back('0');
    // The form holds powers of 100 from -64 to 63. A decimal exponent of 126 still fits as 63; 127
    // is first raised to 128, gives 64 and is refused.
    if (exponent / 2 > 63 || exponent / 2 < -64)
        return 1;
    out.exponent = static_cast<std::int16_t>(exponent / 2);
    out.digitCount = static_cast<std::int16_t>(digits.size() / 2);
    for (std::size_t k = 0; k < digits.size(); k += 2)
        out.digits[k / 2] = static_cast<std::uint8_t>((digits[k] - '0') * 10 + (digits[k + 1] - '0'));
    return 0;
}

// A raw image the bind will trust: the size of its form exactly, and fields the form allows.
bool validRawImage(SQLITypeCode type, const void* data, SQLLEN length)
{
    // In each case the size is tested before anything is copied, which also turns away negative
    // length codes. The copy into a local structure lets the application's data lie at any
    // address. Types not listed have no raw form here and are refused.
    switch (type) {
    case SQLI_TYPE_DECIMAL:
    case SQLI_TYPE_MONEY: {
        if (length != static_cast<SQLLEN>(sizeof(SQLIDecimal)))
            return false;
        SQLIDecimal d;
        std::memcpy(&d, data, sizeof d);
        // digitCount has to be checked before the loop, which it bounds. The limit is 17 pairs
        // because 32 digits with an odd exponent spread over one pair more.
        if (d.digitCount < 0 || static_cast<std::size_t>(d.digitCount) > kDecimalDigitLimit / 2 + 1 ||
            (d.sign != 0 && d.sign != 1) || d.exponent > 63 || d.exponent < -64)
            return false;
        for (int k = 0; k < d.digitCount; ++k)
            if (d.digits[k] > 99)
                return false;
        return true;
    }
    case SQLI_TYPE_INT8:
    case SQLI_TYPE_SERIAL8: {
        if (length != static_cast<SQLLEN>(sizeof(SQLIInt8)))
            return false;
        SQLIInt8 v;
        std::memcpy(&v, data, sizeof v);
        // The value is a sign and a magnitude of two 32-bit halves. Holding the high half to 31
        // bits keeps the magnitude within 2^63 - 1.
        return (v.sign == 1 || v.sign == -1) && v.high <= 0x7FFFFFFF;
    }
    case SQLI_TYPE_INTERVAL: {
        if (length != static_cast<SQLLEN>(sizeof(SQLIInterval)))
            return false;
        SQLIInterval v;
        std::memcpy(&v, data, sizeof v);
        return v.negative <= 1 && v.fraction <= 999999999;
    }
    case SQLI_TYPE_FLOAT: return length == 8;
    case SQLI_TYPE_SMALLFLOAT: return length == 4;
    default: return false;
    }
}
}  // namespace

int InfStatement::checkParameterConversion(SQLUSMALLINT parameter, SQLSMALLINT& cType, SQLSMALLINT sqlType)
{
    // The resolved type is written back through the reference, so the caller goes on with the real
    // C type and not with SQL_C_DEFAULT.
    if (cType == SQL_C_DEFAULT)
        cType = defaultParameterCType(sqlType);
    return checkCToSqlConversion(parameter, cType, sqlType);
}

int InfStatement::freeParameterBuffers(bool)
{
    // The values hold pointers into the buffers, to the data as well as to the indicator, so they
    // are cleared first and never point at freed memory.
    parameterValues_.clear();
    parameterBuffers_.clear();
    return 0;
}

const SQLIValue* InfStatement::describedParameter(std::size_t slot) const
{
    // Only a statement without result columns describes its values; a query describes its rows.
    const SQLIValueSet& wire = sqli_.description().wire();
    // Descriptions are matched to values by slot. When there are fewer of them than values the
    // match cannot be relied on, and the parameter counts as not described, as it does for a
    // query.
    if (resultColumnCount > 0 || wire.count() < parameterValues_.count() || slot >= wire.count())
        return nullptr;
    return &wire[slot];
}

// Gives the value a block of at least the size asked for and points the value at it. The caller
// still has to set the type word, the length and the indicator's number. A block that is large
// enough is reused, which saves an allocation per row when rows are sent one after another.
int InfStatement::setParameterBuffer(std::size_t slot, std::size_t size)
{
    ParameterBuffer& buffer = parameterBuffers_[slot];
    if (buffer.size < size || !buffer.data) {
        buffer.data = allocBlockOrReport<unsigned char>(size, true);
        if (!buffer.data) {
            buffer.size = 0;
            return 1;
        }
        buffer.size = size;
    } else {
        // The whole block is cleared, not just the part asked for, so no bytes of an earlier,
        // longer value remain behind the new one.
        std::memset(buffer.data.get(), 0, buffer.size);
    }
    SQLIValue& value = parameterValues_[slot];
    value.data = buffer.data.get();
    value.capacity = size;
    // The value points into the buffer entry itself. Resizing parameterBuffers_ later would leave
    // this pointer behind, which is why setUpParameterValues changes both lists together.
    value.indicator = &buffer.indicator;
    // A value that was long data before must not keep its old pointer; appendLongValue sets it
    // again once the new data is complete.
    value.lobData = nullptr;
    value.lobLength = 0;
    return 0;
}

int InfStatement::setUpParameterValues()
{
    // One value per marker the server sees: the application's and the literals taken out of
    // the text, each at its place in the text.
    if (parameterValues_.count() == serverMarkers_)
        return 0;
    if (parameterValues_.resize(serverMarkers_) != SQLI_OK)
        return 1;
    // Clearing before the resize gives each slot a new entry. A resize alone would keep the old
    // entries, with long data and pending digits that belong to other markers.
    parameterBuffers_.clear();
    parameterBuffers_.resize(serverMarkers_);
    return 0;
}

int InfStatement::bindLiteralValues()
{
    if (literals_.empty())
        return 0;
    if (setUpParameterValues() != 0)
        return 1;
    for (const InfLiteralParameter& literal : literals_) {
        if (literal.slot >= parameterValues_.count())
            continue;
        // An Informix VARCHAR holds at most 255 bytes, so a literal of 256 bytes goes as LVARCHAR
        // whatever type was noted for it.
        const bool lvarchar = literal.type == sqliWord(SQLI_TYPE_LVARCHAR) ||
            literal.type == sqliWord(SQLI_TYPE_EXTENDED_VARIABLE) || literal.text.size() > 255;
        // The extra byte is the terminator's place, and it gives an empty literal a block as well.
        if (setParameterBuffer(literal.slot, literal.text.size() + 1) != 0)
            return 1;
        SQLIValue& value = parameterValues_[literal.slot];
        value.typeWord = sqliWord(lvarchar ? SQLI_TYPE_LVARCHAR : SQLI_TYPE_VARCHAR);
        value.length = static_cast<std::uint32_t>(literal.text.size());
        parameterBuffers_[literal.slot].indicator = 0;
        std::memcpy(parameterBuffers_[literal.slot].data.get(), literal.text.data(), literal.text.size());
    }
    return 0;
}

void InfStatement::decideParameter(SQLUSMALLINT parameter, ParameterPlan& plan) const
{
    // Works out all that depends on the descriptors and not on the value, so that one decision can
    // serve many rows. It posts no error: a refusal is noted in the plan, and putParameterValue
    // posts it when a value arrives.
    plan = ParameterPlan{};
    const BaseIPDRecord* record = getDriverParameterRecord(parameter);
    if (parameter == 0 || !record) {
        plan.refusal = kKindInvalidNumber;
        return;
    }
    plan.record = record;
    plan.slot = parameterSlot(parameter);
    if (plan.slot == kNoSlot)
        return;  // a value the server never takes
    if (plan.slot >= parameterValues_.count()) {
        plan.refusal = kKindInvalidNumber;
        return;
    }
    const SQLIValue* describing = describedParameter(plan.slot);
    // The order matters: SQL_WVARCHAR becomes SQL_VARCHAR first, and only then can it be
    // recognised as a character value for a CLOB and become SQL_LONGVARCHAR.
    const SQLSMALLINT sqlType = longDataSqlType(narrowSqlType(record->conciseType()), describing);
    const SQLITypeCode described = describedType(describing);
    plan.sqlType = sqlType;
    plan.described = described;
    plan.application = parameterApplicationRecord(*record);
    if (plan.application) {
        const SQLSMALLINT cType = plan.application->cType;
        plan.cType = cType == SQL_C_DEFAULT ? defaultParameterCType(record->conciseType()) : cType;
    }
    // Decides whether the pieces of a streamed value are collected by appendLongValue. Long text
    // for a parameter described as a character type does not count as long, since it can be sent
    // as ordinary text.
    plan.longValue = (sqlType == SQL_LONGVARCHAR || sqlType == SQL_LONGVARBINARY) && described != SQLI_TYPE_LVARCHAR &&
        described != SQLI_TYPE_VARCHAR && described != SQLI_TYPE_CHAR && described != SQLI_TYPE_NVARCHAR &&
        described != SQLI_TYPE_NCHAR;

    // A length word of 0 is a placeholder for the text and long types; encodeText and
    // appendLongValue set the length once the data is known. For the other types this word is what
    // the bind sends.
    SQLITypeCode type = SQLI_TYPE_CHAR;
    std::uint32_t lengthWord = 0;
    switch (sqlType) {
    case SQL_CHAR: type = SQLI_TYPE_CHAR; break;
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
        // The described character type wins where it is listed. Otherwise SQL_VARCHAR goes as
        // VARCHAR, and SQL_LONGVARCHAR goes as VARCHAR only if so described, else as TEXT. Long
        // text with nothing described is therefore TEXT.
        type = described == SQLI_TYPE_LVARCHAR || described == SQLI_TYPE_NVARCHAR || described == SQLI_TYPE_CHAR ||
                (sqlType == SQL_VARCHAR && described == SQLI_TYPE_NCHAR)
            ? described
            : sqlType == SQL_VARCHAR || described == SQLI_TYPE_VARCHAR ? SQLI_TYPE_VARCHAR
                                                                       : SQLI_TYPE_TEXT;
        break;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        type = described == SQLI_TYPE_MONEY ? SQLI_TYPE_MONEY : SQLI_TYPE_DECIMAL;
        lengthWord = sqliDecimalLength(static_cast<unsigned>(record->precision), static_cast<unsigned>(record->scale));
        break;
    case SQL_INTEGER:
        type = described == SQLI_TYPE_SERIAL ? SQLI_TYPE_SERIAL : SQLI_TYPE_INTEGER;
        lengthWord = 4;
        break;
    case SQL_SMALLINT:
    case SQL_TINYINT:
        type = SQLI_TYPE_SMALLINT;
        lengthWord = 2;
        break;
    case SQL_BIGINT:
        type = described == SQLI_TYPE_SERIAL8 ? SQLI_TYPE_SERIAL8 : SQLI_TYPE_INT8;
        lengthWord = 12;
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        type = SQLI_TYPE_FLOAT;
        lengthWord = 8;
        break;
    case SQL_REAL:
        type = SQLI_TYPE_SMALLFLOAT;
        lengthWord = 4;
        break;
    case SQL_BIT:
        type = SQLI_TYPE_BOOLEAN;
        lengthWord = 1;
        break;
    case SQL_TYPE_DATE:
        type = SQLI_TYPE_DATE;
        lengthWord = 4;
        break;
    case SQL_TYPE_TIME:
        type = SQLI_TYPE_DATETIME;
        lengthWord = record->precision == 14 ? 2927 : 1642;
        break;
    case SQL_TYPE_TIMESTAMP:
        type = SQLI_TYPE_DATETIME;
        if (record->precision == 19) {
            lengthWord = 3594;
        } else if (record->precision >= 21 && record->precision <= 25 && record->scale == record->precision - 20) {
            lengthWord = 4879;
        } else {
            plan.refusal = kKindBadPrecision;
        }
        break;
    case SQL_LONGVARBINARY: type = SQLI_TYPE_BYTE; break;
    default:
        if (sqlType >= SQL_INTERVAL_YEAR && sqlType <= SQL_INTERVAL_MINUTE_TO_SECOND) {
            type = SQLI_TYPE_INTERVAL;
            // The table follows the order of the SQL type codes from SQL_INTERVAL_YEAR on.
            // SQL_INTERVAL_DAY_TO_SECOND is the tenth and gets 5199, which is 0x144F: the lowest
            // four bits give the last unit, 15, and the next four the first unit, 4.
            lengthWord = kIntervalQualifiers[sqlType - SQL_INTERVAL_YEAR];
            break;
        }
        plan.refusal = kKindNotImplemented;
    }
    plan.type = type;
    plan.lengthWord = lengthWord;

    // The pairs the engine only copies: the C type's own SQL type, signed where it may be unsigned.
    const SQLSMALLINT bound = plan.application ? plan.application->cType : SQL_C_DEFAULT;
    // The C type is compared as bound, so SQL_C_DEFAULT never takes the short way. An unsigned
    // column goes through the engine too, which checks the range that a plain copy would skip.
    const bool isSigned = !(record->recFlags & kRecUnsigned);
    if (isSigned && (bound == SQL_C_SSHORT || bound == SQL_C_SHORT) && sqlType == SQL_SMALLINT)
        plan.direct = DirectForm::Int16;
    else if (isSigned && (bound == SQL_C_SLONG || bound == SQL_C_LONG) && sqlType == SQL_INTEGER)
        plan.direct = DirectForm::Int32;
    else if (isSigned && bound == SQL_C_SBIGINT && sqlType == SQL_BIGINT)
        plan.direct = DirectForm::Int64;
    else if (bound == SQL_C_FLOAT && sqlType == SQL_REAL)
        plan.direct = DirectForm::Real;
    else if (bound == SQL_C_DOUBLE && (sqlType == SQL_DOUBLE || sqlType == SQL_FLOAT))
        plan.direct = DirectForm::Double;
    else if (bound == SQL_C_TYPE_TIMESTAMP && sqlType == SQL_TYPE_TIMESTAMP)
        plan.direct = DirectForm::Timestamp;
}

const InfStatement::ParameterPlan& InfStatement::parameterPlan(SQLUSMALLINT parameter, int mode, ParameterPlan& fresh)
{
    // Only the whole values of a walk share a decision: pieces, the values SQLPutData completes
    // and the values of a current-row condition are decided afresh.
    const bool shared = mode == 0 && parameterWalk != 0;
    // A plan is valid only while its stamp equals the current walk. When the walk number changes,
    // all earlier plans lapse without having to be cleared.
    if (shared && parameter >= 1 && parameter <= parameterPlans_.size() &&
        parameterPlans_[parameter - 1u].walk == parameterWalk)
        return parameterPlans_[parameter - 1u];
    // The bound on the number keeps a wrong parameter number from growing the list. Such a number
    // gets its refusal in the caller's own plan.
    if (!shared || parameter == 0 || parameter > getDriverParameterCount() || (flags2 & kStmt2CurrentRow)) {
        decideParameter(parameter, fresh);
        return fresh;
    }
    if (parameterPlans_.size() < parameter)
        parameterPlans_.resize(parameter);
    ParameterPlan& plan = parameterPlans_[parameter - 1u];
    decideParameter(parameter, plan);
    // The stamp has to come after the decision, because decideParameter begins by resetting the
    // whole plan, the stamp included.
    plan.walk = parameterWalk;
    return plan;
}

// Takes one value, or one piece of it, and leaves it ready for the bind. Mode 0 is a whole value;
// 1 opens a long value whose pieces follow, 2 adds a piece and 3 closes it. The plan picks the
// path: long data, text, a raw image or a fixed form.
int InfStatement::putParameterValue(SQLUSMALLINT parameter, const void* data, SQLLEN lengthOrIndicator, int mode)
{
    if (setUpParameterValues() != 0)
        return 1;
    ParameterPlan fresh;
    const ParameterPlan& plan = parameterPlan(parameter, mode, fresh);
    // This refusal is tested before anything else in the plan is used, since the plan may then
    // have no record and no usable slot.
    if (plan.refusal == kKindInvalidNumber) {
        postError(kKindInvalidNumber);
        return 1;
    }
    // The server has no marker for this parameter, so its value is accepted and dropped, and the
    // call succeeds.
    if (plan.slot == kNoSlot)
        return 0;
    const std::size_t slot = plan.slot;
    const BaseIPDRecord& record = *plan.record;
    SQLIValue& value = parameterValues_[slot];
    ParameterBuffer& buffer = parameterBuffers_[slot];

    // Pieces of a long value streamed to the driver are appended; the other modes start afresh.
    if (plan.longValue && (mode == 2 || mode == 3))
        return appendLongValue(slot, record, data, lengthOrIndicator, mode);
    if (plan.refusal == kKindBadPrecision) {
        postError(kKindBadPrecision);
        return 1;
    }
    if (plan.refusal != 0) {
        postErrorMessage(kKindNotImplemented, kMsgTypeUnsupported);
        return 1;
    }
    const SQLITypeCode type = plan.type;
    // The type word must be in place before appendLongValue runs, which reads from it whether the
    // data is bytes or text. setParameterBuffer leaves both the type and the length alone.
    value.typeWord = sqliWord(type);
    value.length = plan.lengthWord;
    buffer.indicator = 0;

    // A null pointer means NULL whatever length comes with it. The value still gets a block of one
    // byte, so that its data pointer is set; the indicator of -1 is what marks it as NULL.
    if (!data || lengthOrIndicator == SQL_NULL_DATA) {
        if (setParameterBuffer(slot, 1) != 0)
            return 1;
        buffer.indicator = -1;
        return 0;
    }
    if (type == SQLI_TYPE_BYTE || type == SQLI_TYPE_TEXT) {
        if (setParameterBuffer(slot, kSQLIByteTextDescriptorSize) != 0)
            return 1;
        // For long types the block holds only the descriptor, while the data gathers in longData.
        // Swapping with an empty string also gives back the memory of the previous value, which
        // clear() would keep.
        std::string().swap(buffer.longData);
        // An opening piece is passed on as mode 2 so that the value stays open for more; otherwise
        // mode 0 completes it in this one call.
        return appendLongValue(slot, record, data, lengthOrIndicator, mode == 1 ? 2 : 0);
    }
    if (type == SQLI_TYPE_CHAR || type == SQLI_TYPE_VARCHAR || type == SQLI_TYPE_NVARCHAR || type == SQLI_TYPE_NCHAR ||
        type == SQLI_TYPE_LVARCHAR)
        return encodeText(plan, data, lengthOrIndicator);

    // A raw image of the type's own form is taken as it stands once it is checked.
    const SQLSMALLINT cType = plan.application->cType;
    if (cType == SQL_C_BINARY && connection().isRawBinaryType(plan.sqlType)) {
        if (!validRawImage(type, data, lengthOrIndicator)) {
            postErrorMessage(kKindOutOfRange, kMsgBinaryLengthMismatch)
                ->addIntParam(static_cast<std::int32_t>(type == SQLI_TYPE_FLOAT            ? 8
                                                            : type == SQLI_TYPE_SMALLFLOAT ? 4
                                                            : type == SQLI_TYPE_INT8       ? sizeof(SQLIInt8)
                                                            : type == SQLI_TYPE_INTERVAL   ? sizeof(SQLIInterval)
                                                                                           : sizeof(SQLIDecimal)))
                ->addIntParam(static_cast<std::int32_t>(std::clamp<SQLLEN>(lengthOrIndicator, INT_MIN, INT_MAX)));
            return 1;
        }
        const auto size = static_cast<std::size_t>(lengthOrIndicator);
        if (setParameterBuffer(slot, size < 48 ? 48 : size) != 0)
            return 1;
        std::memcpy(buffer.data.get(), data, size);
        return 0;
    }
    return encodeFixed(plan, parameter, data, lengthOrIndicator);
}

// Measures the text against the column size, then sizes the buffer, converts or copies,
// terminates, and translates last. A column size of 0 means no limit. Text that is too long is an
// error, except for an ODBC 2 application, which gets a warning and the shortened text.
int InfStatement::encodeText(const ParameterPlan& plan, const void* data, SQLLEN length)
{
    const std::size_t slot = plan.slot;
    const BaseIPDRecord& record = *plan.record;
    const SQLSMALLINT sqlType = plan.sqlType;
    const SQLSMALLINT resolved = plan.cType;
    const ZoTextEncoding narrow = connection().narrowEncoding();
    const bool odbc2 = connection().environment().isOdbc2();

    // The column size counts characters (UTF-16 units for wide text, as applications count
    // them): the text is measured before it is converted, never by its converted bytes.
    std::size_t sourceBytes = 0;
    if (resolved == SQL_C_WCHAR) {
        std::size_t units = wideUnits(data, length);
        if (record.length > 0 && units > record.length) {
            if (!odbc2) {
                postError(kKindStringTooLong);
                return 1;
            }
            postWarning(kKindTruncated);
            units = static_cast<std::size_t>(record.length);
            const auto* text = static_cast<const unsigned char*>(data);
            // The last unit kept is put together from its two bytes, low byte first. With a column
            // size of 3 and text of two letters and a surrogate pair, the cut falls after the
            // pair's first half, so only the 2 letters are kept.
            const unsigned last = text[2 * units - 1] << 8 | text[2 * units - 2];
            if (last >= 0xD800 && last <= 0xDBFF)
                --units;  // never half a surrogate pair
        }
        sourceBytes = 2 * units;
    } else if (resolved == SQL_C_CHAR) {
        sourceBytes = length >= 0 ? static_cast<std::size_t>(length) : std::strlen(static_cast<const char*>(data));
        const std::string_view text(static_cast<const char*>(data), sourceBytes);
        // Characters are counted in the connection's encoding: a UTF-8 letter of two bytes counts
        // once, so a value may have more bytes than the column size and still fit.
        if (record.length > 0 && charCount(text, narrow) > record.length) {
            if (!odbc2) {
                postError(kKindStringTooLong);
                return 1;
            }
            postWarning(kKindTruncated);
            std::size_t at = 0;
            // Steps over whole characters, so the cut never falls inside a multi-byte one.
            for (SQLULEN k = 0; k < record.length && at < text.size(); ++k)
                at = nextCharOffset(text, at, narrow);
            sourceBytes = at;
        }
    } else {
        sourceBytes = length > 0 ? static_cast<std::size_t>(length) : 0;
    }

    // Room for the converted text: UTF-16 units take at most three bytes of UTF-8 (a pair four),
    // other values at most their text of 256 characters or their hexadecimal digits.
    const std::size_t room = resolved == SQL_C_WCHAR ? 2 * sourceBytes + 4
        : resolved == SQL_C_CHAR                     ? sourceBytes + 1
                                                     : 2 * sourceBytes + 512;
    if (setParameterBuffer(slot, room) != 0)
        return 1;
    ParameterBuffer& buffer = parameterBuffers_[slot];
    SQLLEN written = 0;
    const int apdScale = plan.application->scale;
    // The limit for character data was applied above, in characters, so here the engine gets the
    // buffer's size and does not cut again by bytes. For other C types the column's own size is
    // passed, and the engine judges the fit.
    CToSqlColumn column{.sqlType = sqlType,
                        .columnSize = record.length > 0 && resolved != SQL_C_WCHAR && resolved != SQL_C_CHAR
                            ? record.length
                            : static_cast<SQLULEN>(room),
                        .scale = record.scale,
                        .descriptorScale = &apdScale};
    CToSqlTarget target{.kind = VK_CHAR, .buffer = buffer.data.get(), .size = room - 1, .length = &written};
    // For text the measured length is passed, after any cut, and not a code such as SQL_NTS, which
    // would make the engine read the full text again.
    const SQLLEN given = resolved == SQL_C_WCHAR || resolved == SQL_C_CHAR ? static_cast<SQLLEN>(sourceBytes) : length;
    if (resolved == SQL_C_CHAR) {
        // Narrow text measured above is all the engine would copy: it is copied here.
        if (sourceBytes > 0)
            std::memcpy(buffer.data.get(), data, sourceBytes);
        written = static_cast<SQLLEN>(sourceBytes);
    } else if (convertCToSql(*this, resolved, column, data, given, target) != 0) {
        return 1;
    }
    // The target was given one byte less than the room, so there is a place for the terminator
    // even when the conversion fills it.
    buffer.data.get()[written] = 0;
    SQLIValue& value = parameterValues_[slot];
    // The bind sends the text up to its terminator: its own length, no padding.
    value.length = static_cast<std::uint32_t>(written);
    // The translation works in the buffer on the bytes already counted. value.length is not set
    // again afterwards, so the translated text is sent with the length it had before.
    if (connection().translates() &&
        connection().translateToDataSource(sqlType, buffer.data.get(), static_cast<SQLINTEGER>(written)) != 0)
        return 1;
    return 0;
}

int InfStatement::encodeFixed(const ParameterPlan& plan, SQLUSMALLINT parameter, const void* data, SQLLEN length)
{
    const std::size_t slot = plan.slot;
    const SQLITypeCode type = plan.type;
    const SQLSMALLINT sqlType = plan.sqlType;
    if (setParameterBuffer(slot, 48) != 0)
        return 1;
    unsigned char* out = parameterBuffers_[slot].data.get();
    // False from copyDirect is no error: the same data then goes through the engine below, which
    // converts it or posts the proper diagnostic.
    if (plan.direct != DirectForm::None && copyDirect(plan, data, out))
        return 0;
    // The written length is not needed by the callers, whose targets have a fixed size or, for
    // interval text, were zeroed beforehand.
    auto convert = [&](int kind, void* target, std::size_t size) {
        CToSqlTarget t{.kind = kind, .buffer = target, .size = size};
        SQLLEN written = 0;
        t.length = &written;
        return convertParameterValue(*this, parameter, data, length, t);
    };
    switch (type) {
    case SQLI_TYPE_SMALLINT: {
        std::int16_t v = 0;
        if (convert(VK_SMALLINT, &v, sizeof v) != 0)
            return 1;
        if (v == INT16_MIN) {  // the server's NULL
            postError(kKindOutOfRange);
            return 1;
        }
        std::memcpy(out, &v, sizeof v);
        return 0;
    }
    case SQLI_TYPE_INTEGER:
    case SQLI_TYPE_SERIAL: {
        std::int32_t v = 0;
        if (convert(VK_INTEGER, &v, sizeof v) != 0)
            return 1;
        // INTEGER reserves -2147483648 as its NULL. Sent as it is, the number would silently
        // arrive as a NULL, so it is refused.
        if (v == INT32_MIN) {
            postError(kKindOutOfRange);
            return 1;
        }
        std::memcpy(out, &v, sizeof v);
        return 0;
    }
    case SQLI_TYPE_INT8:
    case SQLI_TYPE_SERIAL8: {
        std::int64_t v = 0;
        if (convert(VK_BIGINT, &v, sizeof v) != 0)
            return 1;
        if (v == INT64_MIN) {  // beyond INT8's range of 2^63 - 1 either way
            postError(kKindOutOfRange);
            return 1;
        }
        // The negation cannot overflow, since INT64_MIN was refused above. For example, -5 becomes
        // low 5, high 0, sign -1, and 4294967297 becomes low 1, high 1, sign 1. Zero takes sign 1.
        const std::uint64_t magnitude = v < 0 ? static_cast<std::uint64_t>(-v) : static_cast<std::uint64_t>(v);
        const SQLIInt8 form{.low = static_cast<std::uint32_t>(magnitude),
                            .high = static_cast<std::uint32_t>(magnitude >> 32),
                            .sign = static_cast<std::int16_t>(v < 0 ? -1 : 1)};
        std::memcpy(out, &form, sizeof form);
        return 0;
    }
    case SQLI_TYPE_FLOAT: return convert(VK_DOUBLE, out, 8);
    case SQLI_TYPE_SMALLFLOAT: return convert(VK_REAL, out, 4);
    case SQLI_TYPE_BOOLEAN: return convert(VK_BIT, out, 1);
    case SQLI_TYPE_DECIMAL:
    case SQLI_TYPE_MONEY: {
        NumericDigits digits{};
        digits.approximate = 0;
        if (convert(VK_NUMERIC, &digits, sizeof digits) != 0)
            return 1;
        SQLIDecimal form;
        if (encodeDecimal(digits, form) != 0) {
            postError(kKindOutOfRange);
            return 1;
        }
        // Only the digit pairs in use are copied: at most 6 + 17 bytes, well within the block of
        // 48.
        std::memcpy(out, &form, kDecimalHeader + static_cast<std::size_t>(form.digitCount));
        return 0;
    }
    case SQLI_TYPE_DATE: {
        SQL_DATE_STRUCT date{};
        if (convert(VK_DATE, &date, sizeof date) != 0)
            return 1;
        // Informix counts days from 1899-12-31, so 1900-01-01 is day 1 and earlier dates are
        // negative.
        const std::int32_t day = dayNumber(date.year, date.month, date.day) - kInformixDayZero;
        std::memcpy(out, &day, sizeof day);
        return 0;
    }
    case SQLI_TYPE_DATETIME: {
        SQLIDateTime form{};
        if (sqlType == SQL_TYPE_TIME) {
            TimeFraction time{};
            if (convert(VK_TIME_FRACTION, &time, sizeof time) != 0)
                return 1;
            form.hour = static_cast<std::uint8_t>(time.hour);
            form.minute = static_cast<std::uint8_t>(time.minute);
            form.second = static_cast<std::uint8_t>(time.second);
            form.fraction = time.fraction;
        } else {
            SQL_TIMESTAMP_STRUCT ts{};
            if (convert(VK_TIMESTAMP, &ts, sizeof ts) != 0)
                return 1;
            form.year = static_cast<std::uint16_t>(ts.year);
            form.month = static_cast<std::uint8_t>(ts.month);
            form.day = static_cast<std::uint8_t>(ts.day);
            form.hour = static_cast<std::uint8_t>(ts.hour);
            form.minute = static_cast<std::uint8_t>(ts.minute);
            form.second = static_cast<std::uint8_t>(ts.second);
            form.fraction = ts.fraction;
        }
        // putParameterValue stored the plan's length word in the value before coming here; its low
        // 16 bits tell the bind which fields the DATETIME has. For a time the year, month and day
        // stay 0.
        form.tail = parameterValues_[slot].length & 0xFFFF;
        std::memcpy(out, &form, sizeof form);
        return 0;
    }
    case SQLI_TYPE_INTERVAL: {
        // The interval's text, parsed into every field: a leading field of any width and a sign
        // reach the server as they are.
        char text[160] = {};
        // One byte is held back from a zeroed array, so the text is terminated however long it
        // gets.
        if (convert(VK_CHAR, text, sizeof text - 1) != 0)
            return 1;
        bool negative = false;
        std::string body = intervalBody(text, negative);
        const std::uint32_t qualifier = parameterValues_[slot].length;
        SQLIInterval form{};
        form.qualifier = static_cast<std::uint16_t>(qualifier);
        // For the qualifier 0x144F the first unit is 4 and the last 15, so "3 04:05:06.5" fills
        // day 3, hour 4, minute 5, second 6 and the fraction 500000000.
        if (!parseIntervalText(body, qualifier >> 4 & 0xF, qualifier & 0xF, form)) {
            postError(kKindInvalidCharacterValue);
            return 1;
        }
        if (negative)
            form.negative = 1;
        std::memcpy(out, &form, sizeof form);
        return 0;
    }
    default: postErrorMessage(kKindNotImplemented, kMsgTypeUnsupported); return 1;
    }
}

// Takes over the value without the engine when the C form and the wire form correspond. It writes
// to out only when it succeeds, so after false encodeFixed can start again from the same data. The
// copies through local variables allow data at any address, as row-wise bound arrays may have.
bool InfStatement::copyDirect(const ParameterPlan& plan, const void* data, unsigned char* out) const
{
    switch (plan.direct) {
    case DirectForm::Int16: {
        std::int16_t v;
        std::memcpy(&v, data, sizeof v);
        // False sends the value on to encodeFixed, whose own test for this number posts the
        // out-of-range error; the same holds for the two wider integers.
        if (v == INT16_MIN)
            return false;  // the server's NULL
        std::memcpy(out, &v, sizeof v);
        return true;
    }
    case DirectForm::Int32: {
        std::int32_t v;
        std::memcpy(&v, data, sizeof v);
        if (v == INT32_MIN)
            return false;
        std::memcpy(out, &v, sizeof v);
        return true;
    }
    case DirectForm::Int64: {
        std::int64_t v;
        std::memcpy(&v, data, sizeof v);
        if (v == INT64_MIN)
            return false;
        const std::uint64_t magnitude = v < 0 ? static_cast<std::uint64_t>(-v) : static_cast<std::uint64_t>(v);
        const SQLIInt8 form{.low = static_cast<std::uint32_t>(magnitude),
                            .high = static_cast<std::uint32_t>(magnitude >> 32),
                            .sign = static_cast<std::int16_t>(v < 0 ? -1 : 1)};
        std::memcpy(out, &form, sizeof form);
        return true;
    }
    case DirectForm::Real: std::memcpy(out, data, 4); return true;
    case DirectForm::Double: std::memcpy(out, data, 8); return true;
    case DirectForm::Timestamp: {
        SQL_TIMESTAMP_STRUCT ts;
        std::memcpy(&ts, data, sizeof ts);
        // An invalid value is the engine's to refuse, with the SQLSTATE it gives.
        if (!isValidDate(ts.year, ts.month, ts.day) || ts.hour > 23 || ts.minute > 59 || ts.second > 59 ||
            ts.fraction > 999999999u)
            return false;
        SQLIDateTime form{};
        form.year = static_cast<std::uint16_t>(ts.year);
        form.month = static_cast<std::uint8_t>(ts.month);
        form.day = static_cast<std::uint8_t>(ts.day);
        form.hour = static_cast<std::uint8_t>(ts.hour);
        form.minute = static_cast<std::uint8_t>(ts.minute);
        form.second = static_cast<std::uint8_t>(ts.second);
        form.fraction = ts.fraction;
        form.tail = parameterValues_[plan.slot].length & 0xFFFF;
        std::memcpy(out, &form, sizeof form);
        return true;
    }
    case DirectForm::None: break;
    }
    return false;
}

// Gathers long data in longData over one or more calls and hands it to the value when complete.
// Modes 1 and 2 only add, 3 only finishes, and 0 does both. longData and pendingDigit carry the
// state from one piece to the next.
int InfStatement::appendLongValue(std::size_t slot, const BaseIPDRecord& record, const void* data, SQLLEN length,
                                  int mode)
{
    ParameterBuffer& buffer = parameterBuffers_[slot];
    SQLIValue& value = parameterValues_[slot];
    const SQLSMALLINT cType = parameterApplicationRecord(record)->cType;
    const SQLSMALLINT resolved = cType == SQL_C_DEFAULT ? defaultParameterCType(record.conciseType()) : cType;
    // The type word was set when the value was opened, so later pieces are read in the same way as
    // the first.
    const bool bytes = value.type() == SQLI_TYPE_BYTE;
    if (mode != 3 && data && length != SQL_NULL_DATA) {
        // n is in bytes for wide text as well. A negative length means that the piece ends at its
        // terminator.
        std::size_t n = length >= 0   ? static_cast<std::size_t>(length)
            : resolved == SQL_C_WCHAR ? 2 * wideUnits(data, SQL_NTS)
                                      : std::strlen(static_cast<const char*>(data));
        if (bytes && resolved == SQL_C_CHAR) {
            // Hexadecimal text: two digits a byte; a digit left over waits for the next piece.
            buffer.longData.reserve(buffer.longData.size() + n / 2 + 1);
            // For the pieces "4A4" and "B", the first stores the byte 4A and holds back "4"; the
            // second joins it to "4B" and stores that. Pieces may thus be split at any digit.
            std::string digits = buffer.pendingDigit + std::string(static_cast<const char*>(data), n);
            buffer.pendingDigit.clear();
            if (digits.size() % 2 != 0) {
                buffer.pendingDigit = digits.back();
                digits.pop_back();
            }
            const std::size_t at = buffer.longData.size();
            buffer.longData.resize(at + digits.size() / 2);
            if (hexToBytes(buffer.longData.data() + at, digits.data(), digits.size()) != 0) {
                // The error already posted for the bad digit is kept, but gets the SQLSTATE for an
                // invalid character value.
                if (ZoError* last = lastError())
                    last->setStateIndex(kKindInvalidCharacterValue);
                return 1;
            }
        } else if (!bytes && resolved == SQL_C_WCHAR) {
            // Wide text becomes the connection's narrow text before it is kept.
            std::string narrow(2 * n + 4, '\0');
            SQLLEN written = 0;
            CToSqlColumn column{.sqlType = SQL_LONGVARCHAR, .columnSize = narrow.size()};
            CToSqlTarget target{.kind = VK_CHAR, .buffer = narrow.data(), .size = narrow.size(), .length = &written};
            // The piece is measured first and given in bytes, and the target has twice that room
            // plus 4, more than UTF-8 can need.
            if (convertCToSql(*this, SQL_C_WCHAR, column, data, static_cast<SQLLEN>(n), target) != 0)
                return 1;
            buffer.longData.append(narrow.data(), static_cast<std::size_t>(written));
        } else if (resolved == SQL_C_CHAR || resolved == SQL_C_BINARY) {
            buffer.longData.append(static_cast<const char*>(data), n);
        } else {
            // Another C type: its text (TEXT) or its bytes (BYTE) by the conversion engine.
            char text[512];
            SQLLEN written = 0;
            CToSqlColumn column{.sqlType = static_cast<SQLSMALLINT>(bytes ? SQL_LONGVARBINARY : SQL_LONGVARCHAR),
                                .columnSize = sizeof text};
            CToSqlTarget target{
                .kind = bytes ? VK_BINARY : VK_CHAR, .buffer = text, .size = sizeof text, .length = &written};
            if (convertCToSql(*this, resolved, column, data, length, target) != 0)
                return 1;
            buffer.longData.append(text, static_cast<std::size_t>(written));
        }
    }
    // The value is not yet pointed at longData, because a later append may move the string to
    // another address.
    if (mode == 1 || mode == 2)
        return 0;  // more pieces follow
    if (!buffer.pendingDigit.empty()) {
        // The digit is cleared before the error is posted, so that it does not become the first
        // digit of the next value.
        buffer.pendingDigit.clear();
        postError(kKindInvalidCharacterValue);
        return 1;
    }
    // Translated once, over the complete text, so a character whose bytes came in two pieces is
    // whole by now. Binary data is never translated.
    if (!bytes && connection().translates() &&
        connection().translateToDataSource(SQL_LONGVARCHAR, buffer.longData.data(),
                                           static_cast<SQLINTEGER>(buffer.longData.size())) != 0)
        return 1;
    // The value borrows the string's memory and does not copy it: longData must stay unchanged
    // until the statement has been sent.
    value.lobData = buffer.longData.data();
    value.lobLength = static_cast<std::uint32_t>(buffer.longData.size());
    value.length = static_cast<std::uint32_t>(kSQLIByteTextDescriptorSize);
    return 0;
}
