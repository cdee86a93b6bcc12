// statement/basetosql.cpp
//
// The C-to-SQL conversion: the value is first read in the form its C type gives (structures are
// validated, intervals become numbers or literals, SQL_C_BINARY takes the SQL type's binary
// image, wide text is made the connection's narrow text for a type that is not wide), then
// dispatched by the SQL type, and last written in the kind the driver asked for. Values that fit
// a scratch buffer on the stack allocate nothing; diagnostics come from the workers, with the
// ODBC 3 errors and ODBC 2 warnings that a text longer than its column gives.
#include "statement/basetosql.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "foundation/zoerror.h"
#include "foundation/zoerrorkind.h"
#include "foundation/zomemory.h"
#include "foundation/zoscramble.h"
#include "foundation/zotext.h"
#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "framework/baseerr.h"
#include "framework/baseoptions.h"
#include "framework/basereencode.h"
#include "framework/basesqltoc.h"
#include "framework/basestmt.h"
#include "resources/tzmessageids.h"
#include "statement/basedatetime.h"
#include "statement/baseinterval.h"
#include "statement/basenumeric.h"
#include "statement/basescalar.h"

namespace {
// Size of the stack buffers and of the union's text member. numberText holds its limit to 256, and
// narrowWide uses the union just when the worst case fits, so a change here must keep both sums
// true.
constexpr std::size_t kScratch = 512;
// The text limits of numbers written as text for a numeric SQL type.
constexpr std::int32_t kRealTextLimit = 13;
constexpr std::int32_t kDoubleTextLimit = 22;
// Equal to the cap numberText sets itself, so passing it means that no narrower limit applies.
constexpr std::int32_t kNumberTextLimit = 256;

bool isCharType(SQLSMALLINT t) { return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR; }
bool isWideType(SQLSMALLINT t) { return t == SQL_WCHAR || t == SQL_WVARCHAR || t == SQL_WLONGVARCHAR; }
bool isBinaryType(SQLSMALLINT t) { return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY; }
bool isIntervalType(SQLSMALLINT t) { return intervalKindOfType(t) != 0; }
// The ODBC codes from SQL_NUMERIC (2) to SQL_DOUBLE (8) are consecutive and take in DECIMAL,
// INTEGER, SMALLINT, FLOAT and REAL. BIT, TINYINT and BIGINT have negative codes and must be
// named.
bool isNumericSqlType(SQLSMALLINT t)
{
    return (t >= SQL_NUMERIC && t <= SQL_DOUBLE) || t == SQL_BIT || t == SQL_TINYINT || t == SQL_BIGINT;
}
// Relies on the order of the VK_ constants, as do the range tests in run, toDateTime and
// toInterval. A new kind put between these two would count as a number.
bool isNumberKind(int k) { return k >= VK_BIT && k <= VK_DOUBLE; }
bool isDateKind(int k) { return k == VK_DATE || k == VK_TIME || k == VK_TIMESTAMP || k == VK_TIME_FRACTION; }

// ODBC 2 applications name the date and time types by their old numbers.
SQLSMALLINT currentType(SQLSMALLINT t) { return t >= SQL_DATE && t <= SQL_TIMESTAMP ? t + 82 : t; }

bool inList(SQLSMALLINT t, std::initializer_list<int> list)
{
    return std::find(list.begin(), list.end(), t) != list.end();
}

// Decides by the two types alone, both already in their current numbers. Character and wide
// columns take every C type, and text, default and binary C types go to every SQL type; whether
// such a value really converts shows when it is read.
bool allowedPair(SQLSMALLINT c, SQLSMALLINT s)
{
    if (isCharType(s) || isWideType(s) || c == SQL_C_CHAR || c == SQL_C_DEFAULT || c == SQL_C_WCHAR ||
        c == SQL_C_BINARY)
        return true;
    const bool numbers = (s >= SQL_NUMERIC && s <= SQL_DOUBLE) || s == SQL_BIT || s == SQL_TINYINT || s == SQL_BIGINT;
    // Two ranges, because SQL_INTERVAL_YEAR_TO_MONTH (107) stands between SQL_INTERVAL_SECOND
    // (106) and SQL_INTERVAL_DAY_TO_HOUR (108) and belongs to the other interval family.
    const bool dayTime = (s >= SQL_INTERVAL_DAY && s <= SQL_INTERVAL_SECOND) ||
        (s >= SQL_INTERVAL_DAY_TO_HOUR && s <= SQL_INTERVAL_MINUTE_TO_SECOND);
    // The numeric types without FLOAT, REAL, DOUBLE and BIT. An interval of a single field may
    // become one of these.
    const bool exactOrBig = (s >= SQL_NUMERIC && s <= SQL_SMALLINT) || s == SQL_TINYINT || s == SQL_BIGINT;
    switch (c) {
    case SQL_C_NUMERIC:
    case SQL_C_LONG:
    case SQL_C_SHORT:
    case SQL_C_UTINYINT:
    case SQL_C_UBIGINT:
    case SQL_C_STINYINT:
    case SQL_C_SBIGINT:
    case SQL_C_ULONG:
    case SQL_C_USHORT:
    case SQL_C_SLONG:
    case SQL_C_SSHORT:
    // A bare number can fill one field, so the range ends at SQL_INTERVAL_SECOND and leaves out
    // the intervals of several fields, whose codes follow it.
    case SQL_C_TINYINT: return numbers || (s >= SQL_INTERVAL_YEAR && s <= SQL_INTERVAL_SECOND);
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE:
    case SQL_C_BIT: return numbers;
    case SQL_C_TYPE_DATE: return s == SQL_TYPE_DATE || s == SQL_TYPE_TIMESTAMP;
    case SQL_C_TYPE_TIME: return s == SQL_TYPE_TIME || s == SQL_TYPE_TIMESTAMP;
    case SQL_C_TYPE_TIMESTAMP: return s >= SQL_TYPE_DATE && s <= SQL_TYPE_TIMESTAMP;
    case SQL_C_INTERVAL_YEAR:
    case SQL_C_INTERVAL_MONTH:
        return exactOrBig || inList(s, {SQL_INTERVAL_YEAR, SQL_INTERVAL_MONTH, SQL_INTERVAL_YEAR_TO_MONTH});
    case SQL_C_INTERVAL_DAY:
    case SQL_C_INTERVAL_HOUR:
    case SQL_C_INTERVAL_MINUTE:
    case SQL_C_INTERVAL_SECOND: return exactOrBig || dayTime;
    case SQL_C_INTERVAL_YEAR_TO_MONTH:
        // Two fields make no single number, so unlike the year and month types this one has no
        // numeric target; the same holds for the day-to-second group below.
        return inList(s, {SQL_INTERVAL_YEAR, SQL_INTERVAL_MONTH, SQL_INTERVAL_YEAR_TO_MONTH});
    case SQL_C_INTERVAL_DAY_TO_HOUR:
    case SQL_C_INTERVAL_DAY_TO_MINUTE:
    case SQL_C_INTERVAL_DAY_TO_SECOND:
    case SQL_C_INTERVAL_HOUR_TO_MINUTE:
    case SQL_C_INTERVAL_HOUR_TO_SECOND:
    case SQL_C_INTERVAL_MINUTE_TO_SECOND: return dayTime;
    case SQL_C_GUID: return s == SQL_GUID;
    default: return false;
    }
}

// The kind a numeric SQL type's values take, signed or unsigned.
int numberKindOf(SQLSMALLINT s, bool isUnsigned)
{
    switch (s) {
    case SQL_INTEGER: return isUnsigned ? VK_UINTEGER : VK_INTEGER;
    case SQL_SMALLINT: return isUnsigned ? VK_USMALLINT : VK_SMALLINT;
    case SQL_BIT: return VK_BIT;
    case SQL_TINYINT: return isUnsigned ? VK_UTINYINT : VK_TINYINT;
    case SQL_BIGINT: return isUnsigned ? VK_UBIGINT : VK_BIGINT;
    case SQL_FLOAT:
    case SQL_DOUBLE: return VK_DOUBLE;
    case SQL_REAL: return VK_REAL;
    default: return VK_NUMERIC;
    }
}

// The widths of an interval literal after its leading field, for a fraction of 9 digits.
int trailingWidth(int kind)
{
    // Indexed by the SQL_IS_ kind less one, so the kind must be from 1 to 13. Each field after the
    // leading one takes a separator and two digits: DAY TO SECOND has three such fields and so 9.
    static constexpr int kAfter[13] = {0, 0, 0, 0, 0, 0, 3, 3, 6, 9, 3, 6, 3};
    const bool second = kind == SQL_IS_SECOND || kind == SQL_IS_DAY_TO_SECOND || kind == SQL_IS_HOUR_TO_SECOND ||
        kind == SQL_IS_MINUTE_TO_SECOND;
    // The 10 is the decimal point and nine fraction digits. DAY TO SECOND gives 9 + 10 = 19, and
    // with the 10 leading digits formatLiteral asks for a width of 29.
    return kAfter[kind - 1] + (second ? 10 : 0);
}

// What stands between the first two single quotes, or the whole text without both.
std::string_view quoted(std::string_view text)
{
    // Lets escape forms and literals share one path: {d '2024-01-31'} gives 2024-01-31, and a text
    // with one quote or none comes back whole. The result is a view into the argument, whose bytes
    // must outlive it.
    const std::size_t open = text.find('\'');
    const std::size_t close = open == std::string_view::npos ? open : text.find('\'', open + 1);
    return close == std::string_view::npos ? text : text.substr(open + 1, close - open - 1);
}

std::size_t wideLength(const void* data)
{
    // Read byte by byte, so the text needs no two-byte alignment. The result is in bytes without
    // the terminator, the unit in which an explicit length arrives too.
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t n = 0;
    while (bytes[2 * n] != 0 || bytes[2 * n + 1] != 0)
        ++n;
    return 2 * n;
}

// Converts one value and is used once, since run does not reset raw_ or intervalKind_. The current
// value is described by source_, sourceLength_ and kind_ together: a step that changes its form
// must replace all three, and source_ may point to the application's data, into scratch_ or into
// heap_.
class CToSql {
public:
    // The column and the target are kept by reference, so both must live until run returns.
    CToSql(BaseStatement& statement, const CToSqlColumn& column, CToSqlTarget& target, bool appForm)
        : connection_(statement.connection()), column_(column), target_(target), appForm_(appForm)
    {
        // Must come before context_ is filled, which takes its narrow encoding from here.
        connection_.getAppEncoding(encoding_);
        odbc3_ = !connection_.environment().isOdbc2();
        context_.flags = (odbc3_ ? CF_ODBC3 : CF_ODBC2) | CF_TO_SERVER;
        context_.mode = CutReport::ToServer;
        context_.narrow = encoding_.internal;
    }

    int run(SQLSMALLINT cType, const void* data, SQLLEN length)
    {
        // With appForm_ the application's own wide forms count as VK_WCHAR, so the later tests
        // need to know just one wide kind. target_.kind keeps the original value, which
        // checkImageSize reads.
        requested_ = target_.kind;
        if (appForm_ && requested_ >= VK_APP_UTF16 && requested_ <= VK_UTF16_SWAPPED)
            requested_ = VK_WCHAR;
        sqlType_ = currentType(column_.sqlType);
        // A character column asked for in wide form is handled as a wide one from here on. Wide
        // input then skips narrowWide and goes to toWide, so it does not pass through the narrow
        // encoding, which may lack some of its characters.
        if (requested_ == VK_WCHAR && isCharType(sqlType_))
            sqlType_ = sqlType_ == SQL_CHAR ? SQL_WCHAR : sqlType_ == SQL_VARCHAR ? SQL_WVARCHAR : SQL_WLONGVARCHAR;
        // The C date and time types share the old SQL numbers, so the same mapping serves: 9
        // becomes 91. It comes after sqlType_ is settled because the default C type is derived
        // from that.
        cType = currentType(cType);
        if (cType == SQL_C_DEFAULT)
            cType = defaultCType(sqlType_, false);
        if (readSource(cType, data, length) != 0)
            return 1;
        // Bytes already in the driver's raw form go out unchanged; dispatch would convert them by
        // the SQL type.
        if (raw_)
            return writeBytes(source_, sourceLength_);
        // After this step VK_WCHAR remains for wide types alone, so toWide is the one converter
        // that has to handle it.
        if (kind_ == VK_WCHAR && !isWideType(sqlType_) && narrowWide() != 0)
            return 1;
        return dispatch();
    }

private:
    // ---- Reading the application's value

    int readSource(SQLSMALLINT cType, const void* data, SQLLEN length)
    {
        source_ = data;
        // For C types whose layout the workers read directly: source_ stays as it is, and just the
        // kind and size are noted.
        auto fixed = [&](int kind, std::size_t size) {
            kind_ = kind;
            sourceLength_ = size;
            return 0;
        };
        const bool u = column_.isUnsigned;
        switch (cType) {
        case SQL_C_CHAR:
            kind_ = VK_CHAR;
            // A negative length other than SQL_NTS counts as empty text and does not turn into a
            // huge unsigned size.
            sourceLength_ = length == SQL_NTS ? std::strlen(static_cast<const char*>(data))
                                              : static_cast<std::size_t>(std::max<SQLLEN>(length, 0));
            return 0;
        case SQL_C_WCHAR:
            kind_ = VK_WCHAR;
            sourceLength_ =
                length == SQL_NTS ? wideLength(data) : static_cast<std::size_t>(std::max<SQLLEN>(length, 0));
            return 0;
        case SQL_C_NUMERIC: {
            SQL_NUMERIC_STRUCT value;
            // Copied first, as the application's address need not be aligned for the structure.
            // The digits are then made in scratch_, and source_ must be moved there before the
            // kind is set to VK_NUMERIC.
            std::memcpy(&value, data, sizeof value);
            numericStructToDigits(value, column_.descriptorScale, scratch_.digits);
            source_ = &scratch_.digits;
            return fixed(VK_NUMERIC, sizeof scratch_.digits);
        }
        // SQL_C_LONG, SQL_C_SHORT and SQL_C_TINYINT do not state a sign, so the column's
        // isUnsigned decides how their bits are read. The S and U variants below fix it
        // themselves.
        case SQL_C_LONG: return fixed(u ? VK_UINTEGER : VK_INTEGER, 4);
        case SQL_C_SHORT: return fixed(u ? VK_USMALLINT : VK_SMALLINT, 2);
        case SQL_C_TINYINT: return fixed(u ? VK_UTINYINT : VK_TINYINT, 1);
        case SQL_C_FLOAT: return fixed(VK_REAL, 4);
        case SQL_C_DOUBLE: return fixed(VK_DOUBLE, 8);
        case SQL_C_UTINYINT: return fixed(VK_UTINYINT, 1);
        case SQL_C_UBIGINT: return fixed(VK_UBIGINT, 8);
        case SQL_C_STINYINT: return fixed(VK_TINYINT, 1);
        case SQL_C_SBIGINT: return fixed(VK_BIGINT, 8);
        case SQL_C_ULONG: return fixed(VK_UINTEGER, 4);
        case SQL_C_USHORT: return fixed(VK_USMALLINT, 2);
        case SQL_C_SLONG: return fixed(VK_INTEGER, 4);
        case SQL_C_SSHORT: return fixed(VK_SMALLINT, 2);
        case SQL_C_GUID: return fixed(VK_GUID, sizeof(SQLGUID));
        case SQL_C_BIT: return fixed(VK_BIT, 1);
        case SQL_C_TYPE_DATE:
        case SQL_C_TYPE_TIME:
        case SQL_C_TYPE_TIMESTAMP: return readDateTime(cType, data);
        case SQL_C_BINARY: return readBinary(length);
        default:
            if (isIntervalType(cType))
                return readInterval(cType, data);
            // Any other C type is taken as plain bytes of the given length.
            return fixed(VK_BINARY, static_cast<std::size_t>(std::max<SQLLEN>(length, 0)));
        }
    }

    // Checks a local copy for alignment's sake but leaves source_ at the application's structure.
    // Nothing is converted here; toDateTime or asText does that by kind_.
    int readDateTime(SQLSMALLINT cType, const void* data)
    {
        // A character column or an ODBC 2 application takes an invalid value as a bad
        // datetime field (22008), a date or time column as a bad format (22007).
        const std::uint16_t invalid = isCharType(sqlType_) || !odbc3_ ? kKindDatetimeOverflow : kKindDatetimeFormat;
        // Seconds end at 59, so a leap second given as 60 is refused.
        auto timeValid = [](unsigned h, unsigned m, unsigned s) { return h <= 23 && m <= 59 && s <= 59; };
        if (cType == SQL_C_TYPE_DATE) {
            SQL_DATE_STRUCT d;
            std::memcpy(&d, data, sizeof d);
            if (!isValidDate(d.year, d.month, d.day))
                return postAndFail(invalid);
            kind_ = VK_DATE;
            sourceLength_ = sizeof d;
        } else if (cType == SQL_C_TYPE_TIME) {
            SQL_TIME_STRUCT t;
            std::memcpy(&t, data, sizeof t);
            if (!timeValid(t.hour, t.minute, t.second))
                return postAndFail(invalid);
            kind_ = VK_TIME;
            sourceLength_ = sizeof t;
        } else {
            SQL_TIMESTAMP_STRUCT ts;
            std::memcpy(&ts, data, sizeof ts);
            // A bad date part gives the format error for every column type and ODBC version;
            // `invalid` applies to the time and fraction that are tested next.
            if (!isValidDate(ts.year, ts.month, ts.day))
                return postAndFail(kKindDatetimeFormat);
            // The fraction counts nanoseconds, hence the largest value 999999999.
            if (!timeValid(ts.hour, ts.minute, ts.second) || ts.fraction > 999999999u)
                return postAndFail(invalid);
            kind_ = VK_TIMESTAMP;
            sourceLength_ = sizeof ts;
        }
        return 0;
    }

    // An interval leaves here in one of four forms: number text (seconds for an exact numeric
    // column), an integer (another single field for such a column), a literal (character and wide
    // columns), or the structure itself.
    int readInterval(SQLSMALLINT cType, const void* data)
    {
        const int kind = intervalKindOfType(cType);
        std::memcpy(&scratch_.interval, data, sizeof scratch_.interval);
        // Taken from the C type; the structure's own interval_type is not read here. toInterval
        // uses a value other than 0 as the sign that scratch_.interval holds an interval.
        intervalKind_ = kind;
        const SQL_INTERVAL_STRUCT& iv = scratch_.interval;
        const bool exact =
            inList(sqlType_, {SQL_TINYINT, SQL_SMALLINT, SQL_INTEGER, SQL_BIGINT, SQL_DECIMAL, SQL_NUMERIC});
        if (exact && kind == SQL_IS_SECOND) {
            // The seconds as number text: the literal's part between its quotes, its fraction
            // cut to the column's scale.
            if (formatLiteral(kind, iv) != 0)
                return 1;
            std::string_view number = quoted({scratch_.text, textLength_});
            const std::size_t point = number.find('.');
            if (point != std::string_view::npos) {
                // With a scale of 2, 12.345000000 has its point at 2 and keeps 2 + 3 = 5
                // characters: 12.34. With a scale of 0 the point goes too, leaving 12. The worker
                // never sees the digits dropped here, so it reports no cut for them.
                const std::size_t keep = column_.scale > 0 ? static_cast<std::size_t>(column_.scale) : 0;
                number = number.substr(0, std::min(number.size(), point + (keep > 0 ? keep + 1 : 0)));
            }
            // Points into scratch_.text, which therefore must not be written again before the
            // value is converted.
            source_ = number.data();
            kind_ = VK_CHAR;
            sourceLength_ = number.size();
            return 0;
        }
        if (exact) {
            const auto& ym = iv.intval.year_month;
            const auto& ds = iv.intval.day_second;
            SQLUINTEGER field = 0;
            switch (kind) {
            case SQL_IS_YEAR: field = ym.year; break;
            case SQL_IS_MONTH: field = ym.month; break;
            case SQL_IS_DAY: field = ds.day; break;
            case SQL_IS_HOUR: field = ds.hour; break;
            // Stands for minutes. Intervals of several fields are kept from exact types by
            // allowedPair, which convertCToSql does not call itself, so the caller must have
            // checked the pair.
            default: field = ds.minute; break;
            }
            // A negated field fits 32 bits up to 2147483647. Larger ones, up to 4294967295, need
            // the 64-bit branch below: 3000000000 becomes -3000000000 as VK_BIGINT. A positive
            // field fits an unsigned 32-bit integer at any size.
            if (iv.interval_sign == SQL_TRUE && field < 0x80000000u) {
                scratch_.int32 = -static_cast<std::int32_t>(field);
                source_ = &scratch_.int32;
                kind_ = VK_INTEGER;
                sourceLength_ = 4;
            } else if (iv.interval_sign == SQL_TRUE) {
                scratch_.int64 = -static_cast<std::int64_t>(field);
                source_ = &scratch_.int64;
                kind_ = VK_BIGINT;
                sourceLength_ = 8;
            } else {
                scratch_.uint32 = field;
                source_ = &scratch_.uint32;
                kind_ = VK_UINTEGER;
                sourceLength_ = 4;
            }
            return 0;
        }
        if (isCharType(sqlType_) || isWideType(sqlType_)) {
            if (formatLiteral(kind, iv) != 0)
                return 1;
            source_ = scratch_.text;
            // Narrow text even for a wide column; finishText widens it if the wide form was asked
            // for.
            kind_ = VK_CHAR;
            sourceLength_ = textLength_;
            return 0;
        }
        // For interval columns toInterval reads scratch_.interval and intervalKind_ rather than
        // this pointer, so scratch_ must stay untouched until then.
        source_ = &scratch_.interval;
        kind_ = VK_BINARY;
        sourceLength_ = sizeof scratch_.interval;
        return 0;
    }

    // The full literal with a leading precision of 10 and nine fraction digits.
    int formatLiteral(int kind, const SQL_INTERVAL_STRUCT& iv)
    {
        // Built in a local array because `iv` refers to scratch_.interval, which shares its
        // storage with scratch_.text. Writing there directly would overwrite the fields while they
        // are being formatted.
        char text[kIntervalLiteralSize];
        std::size_t n = 0;
        if (formatIntervalLiteral(kind, iv, text, n, 10 + trailingWidth(kind), 9) != 0)
            return 1;
        std::memcpy(scratch_.text, text, n);
        // The copy carries no terminator; this length is what marks its end.
        textLength_ = n;
        return 0;
    }

    // SQL_C_BINARY: the bytes as the driver's raw form of the type, else as the SQL type's image.
    int readBinary(SQLLEN length)
    {
        // Binary data has no terminator to search for, so SQL_NTS and other negative lengths count
        // as no bytes.
        const auto given = static_cast<std::size_t>(std::max<SQLLEN>(length, 0));
        sourceLength_ = given;
        if (connection_.isRawBinaryType(sqlType_)) {
            raw_ = true;
            kind_ = VK_BINARY;
            // Raw bytes are measured against the target's capacity, not the column size, and may
            // be shorter than it.
            return checkImageSize(given, target_.capacity, true);
        }
        const bool u = column_.isUnsigned;
        std::size_t size = 0;
        switch (sqlType_) {
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            kind_ = VK_PACKED_DECIMAL;
            // Packed decimal holds two digits to a byte and a sign in the last half byte:
            // precision 5 takes 5 / 2 + 1 = 3 bytes, precision 6 takes 4. fixedSize uses the same
            // sum for the target and must agree with it.
            size = column_.columnSize / 2 + 1;
            break;
        case SQL_GUID:
            kind_ = VK_GUID;
            size = sizeof(SQLGUID);
            break;
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
            kind_ = sqlType_ == SQL_TYPE_DATE ? VK_DATE : VK_TIME;
            size = 6;
            break;
        case SQL_TYPE_TIMESTAMP:
            kind_ = VK_TIMESTAMP;
            size = 16;
            break;
        default:
            if (isCharType(sqlType_) || isWideType(sqlType_) || isBinaryType(sqlType_)) {
                kind_ = isCharType(sqlType_) ? VK_CHAR : isWideType(sqlType_) ? VK_WCHAR : VK_BINARY;
                size = column_.columnSize;
            } else if (isNumericSqlType(sqlType_)) {
                kind_ = numberKindOf(sqlType_, u);
                size = kind_ == VK_BIT || kind_ == VK_TINYINT || kind_ == VK_UTINYINT ? 1
                    : kind_ == VK_SMALLINT || kind_ == VK_USMALLINT                   ? 2
                    : kind_ == VK_INTEGER || kind_ == VK_UINTEGER || kind_ == VK_REAL ? 4
                                                                                      : 8;
            } else {
                kind_ = VK_BINARY;
                // For a type without a known image the size is whatever was given, so the check
                // below passes.
                size = given;
            }
        }
        const bool textOrBytes = isCharType(sqlType_) || isWideType(sqlType_) || isBinaryType(sqlType_);
        return checkImageSize(given, size, textOrBytes);
    }

    // Text and bytes may be shorter than `size`, and when longer are an error for ODBC 3 or are
    // cut with a warning for ODBC 2. A fixed image must match exactly: 3 bytes for a 4-byte
    // integer fail.
    int checkImageSize(std::size_t given, std::size_t size, bool textOrBytes)
    {
        if (given > size && textOrBytes) {
            if (odbc3_)
                return postAndFail(kKindStringTooLong);
            postWarning(kKindTruncated);
            // The cut is made just by shortening the length; the application's bytes stay as they
            // are.
            sourceLength_ = size;
            return 0;
        }
        // The one exception for fixed images: a shorter one is let through when the target is a
        // digit record, and sourceLength_ then keeps the number of bytes given.
        const bool exact = given == size || textOrBytes || (given < size && target_.kind == VK_NUMERIC);
        if (!exact) {
            postErrorMessage(kKindOutOfRange, kMsgBinaryLengthMismatch)
                ->addUnsignedParam(static_cast<std::uint32_t>(size))
                ->addUnsignedParam(static_cast<std::uint32_t>(given));
            return 1;
        }
        return 0;
    }

    // Wide text for a type that is not wide: the connection's narrow text from here on.
    int narrowWide()
    {
        ReencodeSides sides;
        sides.sourceWide = true;
        sides.toInternal = true;
        sides.encoding = encoding_;
        // The application side is the source here, and its text is UTF-16 whatever form the
        // application's encoding names.
        sides.encoding.application = ZoTextEncoding::Utf16;
        ReencodeBuffer out;
        // Allows two bytes of result for each source byte and four to spare, so up to 254 bytes
        // (127 UTF-16 units) go to the stack buffer. scratch_ is free at this point, because a
        // wide source does not live in it. For longer text `out` is left without a buffer.
        if (sourceLength_ * 2 + 4 <= kScratch) {
            out.data = scratch_.text;
            out.capacity = kScratch;
        }
        if (connection_.reencodeText(sides, source_, static_cast<SQLLEN>(sourceLength_), 0, out) != 0)
            return 1;
        // Takes over a block made by the call, as source_ points into it and `out` ends with this
        // method.
        heap_ = std::move(out.owned);
        source_ = out.data;
        sourceLength_ = out.length;
        kind_ = VK_CHAR;
        return 0;
    }

    // ---- By the SQL type

    int dispatch()
    {
        const SQLSMALLINT s = sqlType_;
        // Must come before the numeric test, which matches these two types as well and would send
        // them to toNumber.
        if (s == SQL_NUMERIC || s == SQL_DECIMAL)
            return toDecimal();
        if (isNumericSqlType(s))
            return toNumber();
        if (s == SQL_TYPE_DATE || s == SQL_TYPE_TIME || s == SQL_TYPE_TIMESTAMP)
            return toDateTime();
        if (isIntervalType(s))
            return toInterval();
        if (isCharType(s))
            return toCharacter();
        if (isWideType(s))
            return toWide();
        if (isBinaryType(s))
            return toBinary();
        if (s == SQL_GUID)
            return toGuid();
        // A type that none of the tests matches leaves the target's bytes alone and reports a
        // length of 0.
        return finishLength(0);
    }

    bool requestedText() const { return requested_ == VK_CHAR || requested_ == VK_WCHAR; }

    int toDecimal()
    {
        // Marks the digit record as exact; toNumber sets the same field to 1 for REAL and DOUBLE
        // columns.
        if (requested_ == VK_NUMERIC)
            static_cast<NumericDigits*>(target_.buffer)->approximate = 0;
        if (!requestedText())
            return scalarInto(kind_, source_, sourceLength_, requested_, static_cast<std::int32_t>(column_.columnSize));
        // Text through the digits fitted to the precision and scale.
        NumericDigits digits;
        digits.approximate = 0;
        std::size_t n = 0;
        // Text is made in two steps, so that the column's precision and scale are applied to the
        // number before it is written. Going straight to text would apply just a limit in
        // characters.
        if (convertScalarValue(context_, kind_, source_, sourceLength_, VK_NUMERIC, &digits, &n,
                               static_cast<std::int32_t>(column_.columnSize), column_.scale) != 0)
            return 1;
        return numberText(VK_NUMERIC, &digits, sizeof digits, kNumberTextLimit);
    }

    int toNumber()
    {
        const int kind = numberKindOf(sqlType_, column_.isUnsigned);
        // The value passes through the column's own kind unless the source has it already or the
        // target is that kind. A DOUBLE of 70000 for a signed SMALLINT column thus fails as out of
        // range even when text was asked for, and is not written as 70000.
        if (kind_ != kind && requested_ != kind) {
            if (convertScalarValue(context_, kind_, source_, sourceLength_, kind, &scratch_.number, nullptr, 0,
                                   column_.scale) != 0)
                return 1;
            source_ = &scratch_.number;
            kind_ = kind;
            // The size of the whole member for each kind; the workers need a source length just
            // for text and packed decimal.
            sourceLength_ = sizeof scratch_.number;
        }
        if (requested_ == VK_NUMERIC && (kind == VK_DOUBLE || kind == VK_REAL))
            static_cast<NumericDigits*>(target_.buffer)->approximate = 1;
        if (requestedText()) {
            // For a text target kind_ equals `kind` by now: text is no number kind, so the
            // conversion above has run unless the two were equal before.
            const std::int32_t limit = kind_ == VK_REAL ? kRealTextLimit
                : kind_ == VK_DOUBLE                    ? kDoubleTextLimit
                                                        : kNumberTextLimit;
            return numberText(kind_, source_, sourceLength_, limit);
        }
        return scalarInto(kind_, source_, sourceLength_, requested_, static_cast<std::int32_t>(column_.columnSize));
    }

    int toDateTime()
    {
        int kind = sqlType_ == SQL_TYPE_DATE ? VK_DATE : sqlType_ == SQL_TYPE_TIMESTAMP ? VK_TIMESTAMP : VK_TIME;
        // Plain VK_TIME would drop the fraction that this target has room for.
        if (kind == VK_TIME && requested_ == VK_TIME_FRACTION)
            kind = VK_TIME_FRACTION;
        if (kind_ == VK_CHAR) {
            std::string_view text = quoted({static_cast<const char*>(source_), sourceLength_});
            // A date keeps the first 10 characters. A time longer than 18 is read as a whole
            // timestamp: from 2024-01-31 12:34:56 the 8 characters at offset 11 give 12:34:56, and
            // a fraction after them is dropped. A shorter text such as 12:34:56.789 stays whole.
            if (kind == VK_DATE)
                text = text.substr(0, 10);
            else if ((kind == VK_TIME || kind == VK_TIME_FRACTION) && text.size() > 18)
                text = text.substr(11, 8);
            source_ = text.data();
            sourceLength_ = text.size();
        }
        // As in toNumber, the value first takes the column's kind: a timestamp for a date column
        // becomes a date, and text made from it then shows the date alone.
        if (kind_ != kind && requested_ != kind) {
            if (convertDateTimeValue(context_, kind_, source_, sourceLength_, kind, &scratch_.timestamp, nullptr, 0,
                                     column_.scale) != 0)
                return 1;
            source_ = &scratch_.timestamp;
            kind_ = kind;
            sourceLength_ = sizeof scratch_.timestamp;
        }
        // Here the scalar worker takes over, for which a date is a day number and a time a count
        // of seconds.
        if (requested_ >= VK_INTEGER && requested_ <= VK_DOUBLE)
            return scalarInto(kind_, source_, sourceLength_, requested_, 0);
        if (requestedText()) {
            const auto limit = static_cast<std::int32_t>(requested_ == VK_CHAR ? 256 : column_.columnSize);
            char text[kScratch];
            std::size_t n = 0;
            if (convertDateTimeValue(context_, kind_, source_, sourceLength_, VK_CHAR, text, &n, limit,
                                     column_.scale) != 0)
                return 1;
            return finishText(text, n);
        }
        // The worker is not told the target's size, so this test must come before it writes.
        if (target_.size < fixedSize(requested_))
            return postAndFail(kKindOutOfRange);
        std::size_t n = 0;
        if (convertDateTimeValue(context_, kind_, source_, sourceLength_, requested_, target_.buffer, &n, 0,
                                 column_.scale) != 0)
            return 1;
        return finishLength(n);
    }

    int toInterval()
    {
        const int sqlKind = intervalKindOfType(sqlType_);
        // Kinds up to SQL_IS_SECOND have one field, which a plain number can fill. The scale of 0
        // replaces the column's, unless text is asked for: scalarInto then hands over to
        // numberText, which uses the column's scale.
        if (sqlKind <= SQL_IS_SECOND && (kind_ == VK_PACKED_DECIMAL || kind_ == VK_NUMERIC))
            return scalarInto(kind_, source_, sourceLength_, requested_, kNumberTextLimit, 0);
        if (kind_ == VK_CHAR) {
            // A literal is reduced to the part between its quotes, so INTERVAL '3 04' DAY TO HOUR
            // gives 3 04. The fields are not parsed or checked here.
            const std::string_view text = quoted({static_cast<const char*>(source_), sourceLength_});
            return finishText(text.data(), text.size());
        }
        if ((kind_ >= VK_TINYINT && kind_ <= VK_UBIGINT) || kind_ == VK_DOUBLE)
            return scalarInto(kind_, source_, sourceLength_, requested_, kNumberTextLimit);
        // What is left must be an interval structure read by readInterval. Other sources, such as
        // a date or the bytes of SQL_C_BINARY, have no rule and fail.
        if (intervalKind_ == 0)
            return postAndFail(kKindConversionUnsupported);
        SQL_INTERVAL_STRUCT converted{};
        // The fields are first moved to the column's interval kind, and then written with the
        // column's own precision and scale, not with the wide limits that formatLiteral uses.
        if (convertIntervalFields(intervalKind_, scratch_.interval, sqlKind, converted) != 0)
            return 1;
        char text[kIntervalLiteralSize];
        std::size_t n = 0;
        if (formatIntervalLiteral(sqlKind, converted, text, n, static_cast<int>(column_.columnSize), column_.scale) !=
            0)
            return 1;
        return finishText(text, n);
    }

    // Text of any source, no longer than the column.
    int toCharacter()
    {
        if (kind_ == VK_CHAR) {
            std::size_t n = sourceLength_;
            if (n > column_.columnSize) {
                if (odbc3_)
                    return postAndFail(kKindStringTooLong);
                postWarning(kKindTruncated);
                // A character of several bytes may straddle the column's limit, so the encoding
                // has a say in the length and columnSize is not taken outright.
                n = completeLength({static_cast<const char*>(source_), column_.columnSize}, encoding_.internal);
            }
            return finishText(static_cast<const char*>(source_), n);
        }
        return asText(static_cast<std::int32_t>(column_.columnSize));
    }

    // Numbers, dates and GUIDs as narrow text with a limit, then written.
    int asText(std::int32_t limit)
    {
        if (isNumberKind(kind_) || kind_ == VK_NUMERIC || kind_ == VK_PACKED_DECIMAL)
            return numberText(kind_, source_, sourceLength_, limit);
        char text[kScratch];
        std::size_t n = 0;
        if (isDateKind(kind_)) {
            // Nine fraction digits and not the column's scale, since this text goes to character
            // columns, which have no fraction of their own.
            if (convertDateTimeValue(context_, kind_, source_, sourceLength_, VK_CHAR, text, &n, limit, 9) != 0)
                return 1;
            return finishText(text, n);
        }
        if (kind_ == VK_GUID) {
            SQLGUID guid;
            std::memcpy(&guid, source_, sizeof guid);
            char guidText[kGuidTextLength + 1];
            formatGuidText(guid, guidText);
            return finishText(guidText, kGuidTextLength);
        }
        return finishText(static_cast<const char*>(source_), sourceLength_);
    }

    int toWide()
    {
        // Numbers, dates and GUIDs become narrow text first; finishText widens it when the wide
        // form was asked for.
        if (kind_ != VK_WCHAR && kind_ != VK_CHAR)
            return asText(kNumberTextLimit);
        // The column size counts characters with ColumnSizeAsCharacter, else bytes.
        const bool characters = connection_.options().columnFlags & kColumnSizeAsCharacter;
        std::size_t size = sourceLength_;
        if (characters) {
            size = kind_ == VK_WCHAR
                ? charCount({static_cast<const char*>(source_), sourceLength_}, ZoTextEncoding::Utf16)
                : charCount({static_cast<const char*>(source_), sourceLength_}, encoding_.internal);
        }
        // The unit must match on both sides: four letters in UTF-16 are 4 characters but 8 bytes.
        // An ODBC 2 application's longer text goes on from here, and finishReencoded cuts it where
        // the target has a capacity.
        if (size > column_.columnSize && odbc3_)
            return postAndFail(kKindStringTooLong);
        if (kind_ == VK_CHAR)
            return finishText(static_cast<const char*>(source_), sourceLength_);
        return finishWide(source_, sourceLength_);
    }

    int toBinary()
    {
        if (kind_ == VK_CHAR) {
            // Character text is read as hexadecimal digits, two to a byte, and an odd count is
            // rounded up: 3 digits need 2 bytes. Both limits are tested before decoding, as
            // hexToBytes is not given the target's size.
            const std::size_t bytes = (sourceLength_ + 1) / 2;
            if (bytes > column_.columnSize)
                return postAndFail(kKindStringTooLong);
            if (bytes > target_.size)
                return postAndFail(kKindStringTooLong);
            if (hexToBytes(target_.buffer, static_cast<const char*>(source_), sourceLength_) != 0) {
                // Changes the state of the error the decoder has posted and adds no second one for
                // the same value.
                if (ZoError* last = lastError())
                    last->setStateIndex(kKindInvalidCharacterValue);
                return 1;
            }
            return binaryResult(bytes);
        }
        std::size_t n = sourceLength_;
        // Bytes longer than the column are cut with a warning in either ODBC version, whereas
        // hexadecimal text above is refused.
        if (n > column_.columnSize) {
            postWarning(kKindFractionTruncated);
            n = column_.columnSize;
        }
        if (n > target_.size)
            return postAndFail(kKindStringTooLong);
        // Skips the call for an empty value, whose source pointer may be null.
        if (n > 0)
            std::memmove(target_.buffer, source_, n);
        return binaryResult(n);
    }

    // Bytes in the target; as upper-case hexadecimal text when text was asked for.
    int binaryResult(std::size_t n)
    {
        if (requested_ != VK_CHAR)
            return finishLength(n);
        // Three bytes need 6 characters, and a seventh for the terminator when the target has no
        // length field. Tested before the bytes are spread out, since that happens in the target
        // itself.
        if (2 * n + (target_.length ? 0 : 1) > target_.size)
            return postAndFail(kKindStringTooLong);
        // Backwards, so the bytes not yet turned into text are never overwritten.
        auto* out = static_cast<char*>(target_.buffer);
        // With two bytes, byte 1 goes to places 2 and 3 first, then byte 0 to places 0 and 1. In
        // that last step source and output start at the same place, so bytesToHex must read its
        // byte before it writes.
        for (std::size_t i = n; i-- > 0;)
            bytesToHex(out + 2 * i, out + i, 1);
        return finishTextInPlace(2 * n);
    }

    int toGuid()
    {
        if (kind_ == VK_CHAR) {
            // Text to text is passed on without a check of its form; the parsing below serves the
            // binary target.
            if (requested_ == VK_CHAR)
                return finishText(static_cast<const char*>(source_), sourceLength_);
            // Longer text is let through, and the parser reads the 38 characters at its start.
            if (sourceLength_ < kGuidTextLength)
                return postAndFail(kKindInvalidCharacterValue);
            SQLGUID guid;
            if (parseGuidText({static_cast<const char*>(source_), sourceLength_}, guid) != 0) {
                // A bad hex digit has already posted its own diagnostic. The parser's other
                // failures post nothing, so the error is added here.
                if (ZoError* last = lastError(); last && last->messageId() == kMsgNotHexDigit)
                    return 1;
                return postAndFail(kKindInvalidCharacterValue);
            }
            return writeBytes(&guid, sizeof guid);
        }
        if (kind_ != VK_GUID)
            return postAndFail(kKindConversionUnsupported);
        if (requested_ == VK_CHAR)
            return asText(kNumberTextLimit);
        return writeBytes(source_, sizeof(SQLGUID));
    }

    // ---- Writing the result

    int scalarInto(int kind, const void* data, std::size_t length, int targetKind, std::int32_t limit, int scale = -1)
    {
        // Text is handed to numberText, which ignores targetKind and `scale` and uses the column's
        // scale.
        if (requestedText())
            return numberText(kind, data, length, limit);
        // convertScalarValue gets a precision but no target size in bytes, so room for the fixed
        // kinds must be tested before it writes.
        if (target_.size < fixedSize(targetKind))
            return postAndFail(kKindOutOfRange);
        std::size_t n = 0;
        // A negative `scale`, the default, stands for the column's. That is why toInterval can ask
        // for 0 explicitly.
        if (convertScalarValue(context_, kind, data, length, targetKind, target_.buffer, &n, limit,
                               scale < 0 ? column_.scale : scale) != 0)
            return 1;
        return finishLength(n);
    }

    // The bytes a value of a kind takes in the target.
    std::size_t fixedSize(int kind) const
    {
        switch (kind) {
        case VK_PACKED_DECIMAL: return column_.columnSize / 2 + 1;
        case VK_NUMERIC: return sizeof(NumericDigits);
        case VK_DATE:
        case VK_TIME: return 6;
        case VK_TIMESTAMP:
        case VK_GUID: return 16;
        case VK_TIME_FRACTION: return sizeof(TimeFraction);
        default: return numberKindSize(kind);
        }
    }

    int numberText(int kind, const void* data, std::size_t length, std::int32_t limit)
    {
        char text[kScratch];
        std::size_t n = 0;
        // The cap keeps the text well inside the 512-byte buffer, even for a character column with
        // a size of thousands.
        if (convertScalarValue(context_, kind, data, length, VK_CHAR, text, &n, std::min<std::int32_t>(limit, 256),
                               column_.scale) != 0)
            return 1;
        return finishText(text, n);
    }

    // Narrow text in the requested kind: copied, or in the application's wide form.
    int finishText(const char* text, std::size_t n)
    {
        if (requested_ == VK_WCHAR) {
            ReencodeSides sides;
            sides.targetWide = true;
            sides.encoding = encoding_;
            return finishReencoded(sides, text, n);
        }
        // A target either has a length field or gets a terminator. With neither room nor length
        // the end of the text could not be found, so the extra byte counts towards the size.
        const std::size_t terminator = target_.length ? 0 : 1;
        if (n + terminator > target_.size)
            return postAndFail(kKindStringTooLong);
        if (n > 0)
            std::memmove(target_.buffer, text, n);
        return finishTextInPlace(n);
    }

    // The application's UTF-16 text in its wide form.
    int finishWide(const void* text, std::size_t n)
    {
        ReencodeSides sides;
        sides.sourceWide = true;
        sides.targetWide = true;
        sides.encoding = encoding_;
        // On the way out the source is described by the internal side, so that side is set to
        // UTF-16 for the application's own text.
        sides.encoding.internal = ZoTextEncoding::Utf16;
        if (requested_ != VK_WCHAR) {
            // Narrow text was asked for a wide column: the connection's own.
            sides.targetWide = false;
            // This call reads the application side and writes the internal one, the reverse of the
            // set-up above. Both encodings are therefore taken afresh from encoding_ before the
            // source is named as UTF-16.
            sides.toInternal = true;
            sides.encoding = encoding_;
            sides.encoding.application = ZoTextEncoding::Utf16;
            ReencodeBuffer out{target_.buffer, target_.size};
            if (connection_.reencodeText(sides, text, static_cast<SQLLEN>(n), 0, out) != 0)
                return 1;
            return finishLength(out.length);
        }
        return finishReencoded(sides, text, n);
    }

    // A wide result no longer than the capacity: an ODBC 3 application gets 22001 for a longer
    // one, an ODBC 2 application the text cut with 01004.
    int finishReencoded(const ReencodeSides& sides, const void* text, std::size_t n)
    {
        std::size_t room = target_.size;
        // The capacity counts text alone, so two bytes are added for a wide terminator when there
        // is no length field: capacity 20 in a buffer of 64 gives 22. A capacity of 0 leaves the
        // buffer's size as the limit.
        if (target_.capacity > 0)
            room = std::min(room, target_.capacity + (target_.length ? 0 : 2));
        ReencodeBuffer out{target_.buffer, room};
        // Remembered so that just the diagnostics of this call are taken back for ODBC 3, and
        // earlier ones for the same statement stay in the list.
        const std::size_t errors = diagnosticCount();
        if (connection_.reencodeTextOut(sides, text, static_cast<SQLLEN>(n), out) != 0)
            return 1;
        if (out.cut) {
            if (odbc3_) {
                while (diagnosticCount() > errors)
                    discardLastError();
                return postAndFail(kKindStringTooLong);
            }
        }
        // For a cut text the length is measured in the buffer, and out.length is used for a whole
        // one.
        const std::size_t written = out.cut ? writtenLength(out.data, room, sides.targetWide) : out.length;
        return finishLength(written);
    }

    static std::size_t writtenLength(const void* data, std::size_t room, bool wide)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        if (!wide)
            return strnlen(static_cast<const char*>(data), room);
        std::size_t n = 0;
        // Stops at a zero unit or when fewer than two bytes remain: with a room of 7 at most 3
        // units are counted, which makes 6 bytes.
        while (2 * n + 1 < room && (bytes[2 * n] != 0 || bytes[2 * n + 1] != 0))
            ++n;
        return 2 * n;
    }

    static std::size_t diagnosticCount()
    {
        ZoErrorList* list = currentErrorList();
        // Without a list the count is 0, so the loop in finishReencoded has nothing to discard.
        return list ? list->size() : 0;
    }

    // The caller must have placed the text in the target and tested the room for the terminator,
    // as finishText and binaryResult do.
    int finishTextInPlace(std::size_t n)
    {
        if (!target_.length)
            static_cast<char*>(target_.buffer)[n] = '\0';
        return finishLength(n);
    }

    int writeBytes(const void* data, std::size_t n)
    {
        if (n > target_.size)
            return postAndFail(kKindStringTooLong);
        if (n > 0)
            std::memmove(target_.buffer, data, n);
        return finishLength(n);
    }

    // The successful paths through run end here. The length is in bytes and leaves out a
    // terminator; without a length field nothing is stored.
    int finishLength(std::size_t n)
    {
        if (target_.length)
            *target_.length = static_cast<SQLLEN>(n);
        return 0;
    }

    // Returns the failure code, so that a caller can post and leave in one statement.
    static int postAndFail(std::uint16_t kind)
    {
        postError(kind);
        return 1;
    }

    BaseConnection& connection_;
    const CToSqlColumn& column_;
    CToSqlTarget& target_;
    bool appForm_;
    bool odbc3_ = true;
    bool raw_ = false;
    AppEncoding encoding_;
    ConversionContext context_;
    SQLSMALLINT sqlType_ = SQL_CHAR;
    int requested_ = VK_CHAR;
    // The form of the bytes at source_ at this moment, not of the target. It must change together
    // with source_ and sourceLength_.
    int kind_ = VK_BINARY;
    int intervalKind_ = 0;
    const void* source_ = nullptr;
    std::size_t sourceLength_ = 0;
    std::size_t textLength_ = 0;
    // Keeps long re-encoded text alive for as long as source_ points to it.
    ZoBlock<char> heap_;
    // Holds one intermediate value at a time: writing any member destroys what the others held.
    // Code that reads one while producing another needs a local copy, as formatLiteral has.
    union Scratch {
        NumericDigits digits;
        SQL_INTERVAL_STRUCT interval;
        SQL_TIMESTAMP_STRUCT timestamp;
        TimeFraction timeFraction;
        std::int32_t int32;
        std::uint32_t uint32;
        std::int64_t int64;
        std::uint64_t number;
        double real;
        char text[kScratch];
    } scratch_;
};
}  // namespace

int checkCToSqlConversion(SQLUSMALLINT parameter, SQLSMALLINT cType, SQLSMALLINT sqlType)
{
    // The test is made with the current type numbers, but the message below names the types as the
    // caller gave them.
    if (allowedPair(currentType(cType), currentType(sqlType)))
        return 0;
    postErrorMessage(kKindConversionUnsupported, kMsgParameterConversion)
        ->addIntParam(parameter)
        ->addIntParam(cType)
        ->addIntParam(sqlType);
    return 1;
}

int convertCToSql(BaseStatement& statement, SQLSMALLINT cType, const CToSqlColumn& column, const void* data,
                  SQLLEN length, CToSqlTarget& target, bool appForm)
{
    // The object and its buffers end with this call. That is possible because the result has been
    // copied into the target by then.
    return CToSql(statement, column, target, appForm).run(cType, data, length);
}

SQLSMALLINT defaultParameterCType(SQLSMALLINT sqlType) { return defaultCType(sqlType, false); }

int convertParameterValue(BaseStatement& statement, SQLUSMALLINT parameter, const void* data, SQLLEN length,
                          CToSqlTarget& target, bool appForm)
{
    const BaseIPDRecord* ipdRecord = statement.getDriverParameterRecord(parameter);
    const BaseAXDRecord* apdRecord = ipdRecord ? statement.parameterApplicationRecord(*ipdRecord) : nullptr;
    // The application's record is found through the driver's, so a missing driver record ends both
    // lookups here, before either is read.
    if (!ipdRecord || !apdRecord) {
        postError(kKindInvalidNumber);
        return 1;
    }
    const SQLSMALLINT sqlType = ipdRecord->conciseType();
    // A local copy whose address goes into the column description. It has to live until
    // convertCToSql returns, where SQL_C_NUMERIC input is given its scale from it.
    const int apdScale = apdRecord->scale;
    CToSqlColumn column{.sqlType = sqlType,
                        .columnSize = isCharacterOrBinaryType(sqlType) ? ipdRecord->length
                                                                       : static_cast<SQLULEN>(ipdRecord->precision),
                        .scale = ipdRecord->scale,
                        .isUnsigned = (ipdRecord->recFlags & kRecUnsigned) != 0,
                        .descriptorScale = &apdScale};
    return convertCToSql(statement, apdRecord->cType, column, data, length, target, appForm);
}

int columnUpdateKind(SQLSMALLINT sqlType, bool isUnsigned)
{
    // Mapped first, so that ODBC 2 date and time numbers reach the switch below and do not fall
    // through to text.
    const SQLSMALLINT s = currentType(sqlType);
    if (s == SQL_NUMERIC || s == SQL_DECIMAL)
        return VK_NUMERIC;
    if (isNumericSqlType(s))
        return numberKindOf(s, isUnsigned);
    switch (s) {
    case SQL_TYPE_DATE: return VK_DATE;
    case SQL_TYPE_TIME: return VK_TIME;
    case SQL_TYPE_TIMESTAMP: return VK_TIMESTAMP;
    case SQL_GUID: return VK_GUID;
    default:
        if (isWideType(s))
            return VK_WCHAR;
        if (isBinaryType(s))
            return VK_BINARY;
        // Whatever has no kind of its own, intervals included, is sent as narrow text.
        return VK_CHAR;
    }
}
