// testserver/tsvalues.cpp
//
// Encoding of result values and decoding of parameter values, type by type. Stored values are
// whatever SQLite kept (an INTEGER column may hold text a literal put there), so encoding reads
// the value in the form the type needs and refuses what cannot be converted.
#include "testserver/tsvalues.h"

#include <sqlite3.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "testserver/tscodes.h"
#include "testserver/tslob.h"
#include "testserver/tsnumber.h"
#include "testserver/tstime.h"

namespace ifxtest {

namespace {

// Carries values between SQLite statements and the client's wire format. encodeValue appends one
// column of the current row in the form its IfxType demands; bindValue goes the other way and
// binds a decoded client value, led by its wire type and, where known, by the type of the target
// column. The two have to agree on storage: intervals are integer counts, datetimes are text, and
// wide decimals are exact text. Both report a refused value through SqlError.
std::string_view columnText(sqlite3_stmt* s, int c)
{
    const unsigned char* p = sqlite3_column_text(s, c);
    // The size is asked for after the text, so it counts the bytes of the converted text. The view
    // points into memory SQLite owns and is good until the next step or another conversion of the
    // column; NULL gives an empty view.
    return p ? std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(s, c)))
             : std::string_view{};
}

// Returns false in every case, so a caller can set the error and fail in one statement. The
// offending value is copied into the error, cut to 64 bytes.
bool conversion(SqlError& error, std::int16_t code, std::string_view value)
{
    error = SqlError{.sqlcode = code, .param = std::string(value.substr(0, 64))};
    return false;
}

// The stored value as an exact decimal; false for text that is no number.
bool storedDecimal(sqlite3_stmt* s, int c, Decimal& out)
{
    switch (sqlite3_column_type(s, c)) {
    case SQLITE_INTEGER: out = Decimal::fromInt(sqlite3_column_int64(s, c)); return true;
    case SQLITE_FLOAT: out = Decimal::fromDouble(sqlite3_column_double(s, c)); return true;
    default: return Decimal::parse(columnText(s, c), out);
    }
}

// An integer is taken as it is, without a detour through Decimal. Other values are rounded to
// scale 0 first, so the text "12.0" is accepted as 12.
bool storedInteger(sqlite3_stmt* s, int c, int storage, std::int64_t& out)
{
    if (storage == SQLITE_INTEGER) {
        out = sqlite3_column_int64(s, c);
        return true;
    }
    Decimal d;
    if (!storedDecimal(s, c, d))
        return false;
    d.roundToScale(0);
    return d.toInt(out);
}

// Shifts out one byte at a time, independent of the host's byte order. The float 1.0 has the bits
// 3F800000 and goes out as 3F 80 00 00 big-endian or 00 00 80 3F otherwise.
void putFloatBytes(ByteWriter& out, std::uint64_t bits, int size, bool bigEndian)
{
    for (int i = 0; i < size; ++i)
        out.u8(static_cast<std::uint8_t>(bits >> (bigEndian ? 8 * (size - 1 - i) : 8 * i)));
}

// The reverse of putFloatBytes. The vector's size is the width of the number, so it must hold no
// more than 8 bytes or the shift would leave the 64-bit range.
std::uint64_t floatBits(const std::vector<std::uint8_t>& b, bool bigEndian)
{
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < b.size(); ++i)
        bits |= static_cast<std::uint64_t>(b[i]) << (bigEndian ? 8 * (b.size() - 1 - i) : 8 * i);
    return bits;
}

bool storedTime(sqlite3_stmt* s, int c, const IfxType& t, TimeFields& f)
{
    Qualifier q = t.qualifier();
    std::string_view text = columnText(s, c);
    if (parseDatetime(text, q, f))
        return true;
    // A value written with another qualifier: read it as a whole timestamp or date and move it.
    static const Qualifier full{19, unit::Year, unit::Fraction5}, noFraction{14, unit::Year, unit::Second},
        dateOnly{8, unit::Year, unit::Day};
    // Goes from the longest form to the shortest, with fresh fields in each round so that a failed
    // attempt leaves nothing behind. A bare date stored for a YEAR TO SECOND column is found in
    // the last round and then widened.
    for (Qualifier from : {full, noFraction, dateOnly}) {
        TimeFields g;
        if (parseDatetime(text, from, g)) {
            f = convertDatetime(g, from, q);
            return true;
        }
    }
    return false;
}

// The NULL form of each type (the header lists them).
void writeNull(ByteWriter& out, const IfxType& t, const ValueOptions& options)
{
    // These patterns must stay distinct from real values. SMALLINT uses 0x8000, which is -32768
    // and is refused by encodeValue's range check. A VARCHAR NULL has length 1 and a zero byte,
    // while an empty text has length 0. INT8 has a zero sign word, which bindValue reads back as
    // NULL.
    switch (t.kind) {
    case Kind::Char:
    case Kind::NChar: out.zeros(t.length); break;
    case Kind::VarChar:
    case Kind::NVarChar:
        out.u8(1);
        out.u8(0);
        break;
    case Kind::SmallInt: out.u16(0x8000); break;
    case Kind::Integer:
    case Kind::Serial:
    case Kind::Date: out.u32(0x80000000u); break;
    case Kind::Int8:
    case Kind::Serial8: out.zeros(10); break;
    case Kind::Float:
    // Filling 8 or 4 bytes with FF gives a NaN, and the pattern is the same in both byte orders.
    case Kind::SmallFloat: out.data().insert(out.data().end(), t.slot(), 0xFF); break;
    case Kind::Decimal:
    case Kind::Money:
    case Kind::DateTime:
    case Kind::Interval: out.zeros(t.slot()); break;
    case Kind::Boolean:
        // The short form is two bytes. The long one falls through to the indicator and zero length
        // that LVARCHAR and the large objects use.
        if (options.shortBooleans) {
            out.u8(1);
            out.u8(0);
            break;
        }
        [[fallthrough]];
    case Kind::LVarChar:
    case Kind::Blob:
    case Kind::Clob:
        out.u8(1);
        out.u32(0);
        break;
    case Kind::Byte:
    case Kind::Text: break;  // a descriptor with its NULL flag, written by the caller
    }
}

}  // namespace

// Refusals come before the first byte of the value is written, so out is unchanged when the result
// is false. rounded is handed to putBase100 and putTime; for other kinds it stays false.
bool encodeValue(ByteWriter& out, sqlite3_stmt* s, int c, const IfxType& t, const ValueOptions& options,
                 SqlError& error, bool& rounded)
{
    rounded = false;
    // Read before any text or number is fetched, because SQLite leaves the column type undefined
    // once a conversion has taken place.
    const int storage = sqlite3_column_type(s, c);
    const bool null = storage == SQLITE_NULL;
    // BYTE and TEXT go on to the switch even when NULL, since theirs is a full descriptor with a
    // flag set.
    if (null && t.kind != Kind::Byte && t.kind != Kind::Text) {
        writeNull(out, t, options);
        return true;
    }
    switch (t.kind) {
    case Kind::Char:
    case Kind::NChar: {
        std::string_view v = columnText(s, c);
        // Sizes are in bytes. A longer text is cut and a shorter one padded with blanks: 'ab' in a
        // CHAR(5) goes out with three blanks after it.
        std::size_t n = v.size() < t.length ? v.size() : t.length;
        out.bytes(v.data(), n);
        out.data().insert(out.data().end(), t.length - n, ' ');
        return true;
    }
    case Kind::VarChar:
    case Kind::NVarChar: {
        std::string_view v = columnText(s, c);
        // The low byte is the maximum size, the rest of the length is the reserve. It also
        // guarantees that n fits the one-byte count.
        std::size_t max = t.length & 0xFF;
        std::size_t n = v.size() < max ? v.size() : max;
        out.u8(static_cast<std::uint8_t>(n));
        out.bytes(v.data(), n);
        return true;
    }
    case Kind::LVarChar: {
        std::string_view v = columnText(s, c);
        // Cut at the length the column is described with, not at its declaredLength.
        std::size_t n = v.size() < t.length ? v.size() : t.length;
        out.u8(0);
        out.u32(static_cast<std::uint32_t>(n));
        out.bytes(v.data(), n);
        return true;
    }
    case Kind::SmallInt:
    case Kind::Integer:
    case Kind::Serial: {
        bool small = t.kind == Kind::SmallInt;
        std::int64_t v = 0;
        if (!storedInteger(s, c, storage, v)) {
            return conversion(error, sqlcode::NotNumeric, columnText(s, c));
        } else if (small ? (v < -32767 || v > 32767) : (v < -2147483647LL || v > 2147483647LL)) {
            // The ranges stop at -32767 and -2147483647, one short of the types' lowest values,
            // because those are the NULL patterns.
            return conversion(error, sqlcode::OutOfRange, columnText(s, c));
        }
        if (small)
            out.u16(static_cast<std::uint16_t>(v));
        else
            out.u32(static_cast<std::uint32_t>(v));
        return true;
    }
    case Kind::Int8:
    case Kind::Serial8: {
        std::int64_t v = 0;
        if (!storedInteger(s, c, storage, v))
            return conversion(error, sqlcode::NotNumeric, columnText(s, c));
        // Negating as unsigned is defined even for the lowest 64-bit value, whose magnitude 2^63
        // does not fit a signed integer.
        std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        // Sign word, low half, high half: -1 is written as sign -1, then 1, then 0.
        out.s16(v < 0 ? -1 : 1);
        out.u32(static_cast<std::uint32_t>(magnitude));
        out.u32(static_cast<std::uint32_t>(magnitude >> 32));
        return true;
    }
    case Kind::Float:
    case Kind::SmallFloat: {
        int size = t.kind == Kind::Float ? 8 : 4;
        // sqlite3_column_double turns text that is no number into 0.0 without complaint, so the
        // text is parsed first, just to refuse it.
        if (storage == SQLITE_TEXT) {
            Decimal d;
            if (!Decimal::parse(columnText(s, c), d))
                return conversion(error, sqlcode::NotNumeric, columnText(s, c));
        }
        double v = sqlite3_column_double(s, c);
        // For four bytes the value is narrowed to float first; half of a double's bits would not
        // make a float.
        std::uint64_t bits =
            size == 8 ? std::bit_cast<std::uint64_t>(v) : std::bit_cast<std::uint32_t>(static_cast<float>(v));
        putFloatBytes(out, bits, size, options.floatBigEndian);
        return true;
    }
    case Kind::Decimal:
    case Kind::Money: {
        // The slot without its lead byte is the number of base-100 digits: 9 - 1 = 8 for
        // DECIMAL(16).
        std::size_t digits = t.slot() - 1;
        Decimal d;
        if (!storedDecimal(s, c, d))
            return conversion(error, sqlcode::NotNumeric, columnText(s, c));
        if (t.scale() == 255)
            d.roundToPrecision(t.precision());
        else
            d.roundToScale(t.scale());
        // Tested after rounding, which can add a digit. In a DECIMAL(5,2), 999.999 becomes
        // 1000.00, whose four integer digits exceed the 5 - 2 = 3 allowed.
        bool tooWide =
            t.scale() == 255 ? d.exponent > 126 || d.exponent < -128 : d.integerDigits() > t.precision() - t.scale();
        if (tooWide)
            return conversion(error, sqlcode::OutOfRange, columnText(s, c));
        putBase100(out, Base100::fromDecimal(d), digits, rounded);
        return true;
    }
    case Kind::Date: {
        std::int64_t day = 0;
        // An integer in storage is taken as the day number itself; text has to parse as a date.
        if (storage == SQLITE_INTEGER)
            day = sqlite3_column_int64(s, c);
        else if (!parseDate(columnText(s, c), day))
            return conversion(error, sqlcode::BadDateTime, columnText(s, c));
        out.u32(static_cast<std::uint32_t>(day));
        return true;
    }
    case Kind::DateTime:
    case Kind::Interval: {
        Qualifier q = t.qualifier();
        TimeFields f;
        if (t.kind == Kind::Interval) {
            std::int64_t count = 0;
            // An integer is already the count that bindValue stores; text, as a literal may have
            // left it, is parsed with the column's qualifier.
            if (storage == SQLITE_INTEGER)
                count = sqlite3_column_int64(s, c);
            else if (!parseInterval(columnText(s, c), q, count))
                return conversion(error, sqlcode::BadDateTime, columnText(s, c));
            f = intervalFields(count, q);
        } else if (!storedTime(s, c, t, f)) {
            return conversion(error, sqlcode::BadDateTime, columnText(s, c));
        }
        putTime(out, f, q, t.kind == Kind::Interval, rounded);
        return true;
    }
    case Kind::Byte:
    case Kind::Text:
    case Kind::Blob:
    case Kind::Clob: {
        // The contents go to the session's store; the tuple names them. NULL names nothing.
        std::uint32_t object = 0;
        const void* bytes = null ? nullptr : sqlite3_column_blob(s, c);  // before the size: it may convert
        std::size_t size = null ? 0 : static_cast<std::size_t>(sqlite3_column_bytes(s, c));
        // Without a store, object stays 0 although the size is still reported for BYTE and TEXT.
        // With one, a result of 0 means the value was not taken.
        if (!null && options.lobs) {
            object = options.lobs->add(bytes, size, true);
            if (!object)
                return conversion(error, sqlcode::NotImplemented, "large-object store");
        }
        // BYTE and TEXT write a descriptor carrying the size and the NULL flag. BLOB and CLOB
        // write an indicator of 0, a length and a handle; their NULLs were dealt with at the top.
        if (t.kind == Kind::Byte || t.kind == Kind::Text) {
            lob::putDescriptor(out, object, static_cast<std::uint32_t>(size), null);
        } else {
            out.u8(0);
            out.u32(lob::HandleSize);
            lob::putHandle(out, object);
        }
        return true;
    }
    case Kind::Boolean: {
        std::string_view v = columnText(s, c);
        // A stored integer is true unless 0; of texts, "t", "T" and "1" are true and the rest
        // false.
        bool value = storage == SQLITE_INTEGER ? sqlite3_column_int64(s, c) != 0 : (v == "t" || v == "T" || v == "1");
        // Indicator, length 1 in the long form, then the value: true takes six bytes, or two with
        // shortBooleans.
        out.u8(0);
        if (!options.shortBooleans)
            out.u32(1);
        out.u8(value ? 1 : 0);
        return true;
    }
    }
    return conversion(error, sqlcode::NotImplemented, {});
}

namespace {

int bindText(sqlite3_stmt* s, int i, const std::string& text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text before returning. Callers pass temporaries and
    // locals that are gone by the time the statement runs.
    return sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// A decimal bound as a number SQLite compares numerically, or as exact text for wide columns.
int bindDecimal(sqlite3_stmt* s, int i, const Decimal& d, const IfxType* target)
{
    // Comes before the numeric forms: such a column is TEXT, and a number bound there would lose
    // digits or compare as a different type.
    if (target && target->decimalAsText())
        return bindText(s, i, d.text());
    std::int64_t whole = 0;
    if (d.toInt(whole))
        return sqlite3_bind_int64(s, i, whole);
    // Up to 15 decimal digits survive a double; longer fractions are bound as exact text instead.
    if (d.digits.size() <= 15)
        return sqlite3_bind_double(s, i, d.toDouble());
    return bindText(s, i, d.text());
}

// Text for a date, datetime or interval target, read the way the target needs it.
int bindTimeText(sqlite3_stmt* s, int i, const std::string& text, const IfxType& target, SqlError& error)
{
    // Literals are normalised rather than stored as received. On a parse failure the comma
    // expression sets the error and yields SQLITE_MISMATCH, and bindValue looks at the error
    // before that code.
    if (target.kind == Kind::Date) {
        std::int64_t day = 0;
        if (!parseDate(text, day))
            return conversion(error, sqlcode::BadDateTime, text), SQLITE_MISMATCH;
        return bindText(s, i, dateText(day));
    }
    if (target.kind == Kind::Interval) {
        std::int64_t count = 0;
        if (!parseInterval(text, target.qualifier(), count))
            return conversion(error, sqlcode::BadDateTime, text), SQLITE_MISMATCH;
        return sqlite3_bind_int64(s, i, count);
    }
    TimeFields f;
    Qualifier q = target.qualifier();
    // The column's own form is tried first, then a full timestamp, then a bare date; the last two
    // are converted to the column's qualifier.
    if (!parseDatetime(text, q, f)) {
        static const Qualifier full{19, unit::Year, unit::Fraction5}, dateOnly{8, unit::Year, unit::Day};
        TimeFields g;
        if (parseDatetime(text, full, g))
            f = convertDatetime(g, full, q);
        else if (parseDatetime(text, dateOnly, g))
            f = convertDatetime(g, dateOnly, q);
        else
            return conversion(error, sqlcode::BadDateTime, text), SQLITE_MISMATCH;
    }
    return bindText(s, i, datetimeText(f, q));
}

}  // namespace

// target may be null when the column is unknown, and the wire type alone then decides the binding.
// i is SQLite's parameter index, which starts at 1.
bool bindValue(sqlite3_stmt* s, int i, const BindValue& v, const IfxType* target, const ValueOptions& options,
               SqlError& error)
{
    // The check at the end treats a nonzero sqlcode as failure, so an error left from an earlier
    // call has to be cleared.
    error = SqlError{};
    const std::vector<std::uint8_t>& d = v.data;
    // The fixed-width loads below do not look at the vector's size; this test keeps a short value
    // from being read past its end.
    auto need = [&](std::size_t n) { return d.size() >= n; };
    int rc = SQLITE_OK;
    if (v.isNull) {
        rc = sqlite3_bind_null(s, i);
    } else {
        switch (v.low()) {
        case type::Char:
        case type::NChar:
        case type::VarChar:
        case type::NVarChar:
        case type::LVarChar: {
            std::string text(d.begin(), d.end());
            if (target && (target->kind == Kind::Char || target->kind == Kind::NChar)) {
                // Padding is dropped on the way in and put back by encodeValue on the way out, so
                // "ab   " is stored as "ab" and a value of blanks as an empty text.
                while (!text.empty() && text.back() == ' ')
                    text.pop_back();
            }
            if (target &&
                (target->kind == Kind::Date || target->kind == Kind::DateTime || target->kind == Kind::Interval))
                rc = bindTimeText(s, i, text, *target, error);
            else
                rc = bindText(s, i, text);
            break;
        }
        case type::SmallInt:
            if (!need(2))
                return conversion(error, sqlcode::BadElement, {});
            // The cast to a signed 16-bit type comes before widening, so that 0xFFFF is bound as
            // -1 and not as 65535.
            rc = sqlite3_bind_int64(s, i, static_cast<std::int16_t>(loadU16(d.data())));
            break;
        case type::Integer:
        case type::Serial:
        case type::Date: {
            if (!need(4))
                return conversion(error, sqlcode::BadElement, {});
            std::int32_t value = static_cast<std::int32_t>(loadU32(d.data()));
            // A DATE, or an integer meant for a DATE column, is a day number and is stored as date
            // text.
            if (v.low() == type::Date || (target && target->kind == Kind::Date))
                rc = bindText(s, i, dateText(value));
            else
                rc = sqlite3_bind_int64(s, i, value);
            break;
        }
        case type::Int8:
        case type::Serial8: {
            if (!need(10))
                return conversion(error, sqlcode::BadElement, {});
            std::int16_t sign = static_cast<std::int16_t>(loadU16(d.data()));
            // Same layout as encodeValue writes: bytes 0 and 1 are the sign, 2 to 5 the low half,
            // 6 to 9 the high half.
            std::uint64_t magnitude = loadU32(d.data() + 2) | static_cast<std::uint64_t>(loadU32(d.data() + 6)) << 32;
            // Sign 0 is NULL, as in writeNull. The magnitude may reach 2^63 - 1, and one more when
            // negative, so the lowest 64-bit value passes; its negation is done unsigned to avoid
            // overflow.
            if (sign == 0)
                rc = sqlite3_bind_null(s, i);
            else if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (sign < 0))
                return conversion(error, sqlcode::OutOfRange, {});
            else
                rc = sqlite3_bind_int64(
                    s, i, sign < 0 ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude));
            break;
        }
        case type::Float:
        case type::SmallFloat: {
            bool wide = v.low() == type::Float;
            if (!need(wide ? 8 : 4))
                return conversion(error, sqlcode::BadElement, {});
            // Cut to the exact width, because floatBits takes the number of bytes as the size of
            // the value.
            std::vector<std::uint8_t> bytes(d.begin(), d.begin() + (wide ? 8 : 4));
            std::uint64_t bits = floatBits(bytes, options.floatBigEndian);
            double value = wide ? std::bit_cast<double>(bits)
                                : static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
            rc = sqlite3_bind_double(s, i, value);
            break;
        }
        case type::Decimal:
        case type::Money:
            if (d.empty())
                return conversion(error, sqlcode::BadElement, {});
            rc = bindDecimal(s, i, getBase100(d.data(), d.size()).toDecimal(), target);
            break;
        case type::DateTime:
        case type::Interval: {
            if (d.empty())
                return conversion(error, sqlcode::BadElement, {});
            // The value brings its own qualifier in the lead word, which may differ from the
            // column's; the digits cannot be split into fields without it.
            Qualifier q = Qualifier::decode(v.lead);
            TimeFields f = timeFromBase100(getBase100(d.data(), d.size()), q);
            if (v.low() == type::Interval) {
                rc = sqlite3_bind_int64(s, i, intervalCount(f, q));
            } else if (target && target->kind == Kind::Date) {
                // Reduced to year, month and day, which are fields 0 to 2, then turned into a day
                // number and the same date text the other paths store.
                TimeFields g = convertDatetime(f, q, Qualifier{8, unit::Year, unit::Day});
                rc = bindText(
                    s, i, dateText(dayNumber(g.field[0], static_cast<int>(g.field[1]), static_cast<int>(g.field[2]))));
            } else if (target && target->kind == Kind::DateTime) {
                // Converted to the column's qualifier so that values from different clients are
                // stored in one form.
                rc = bindText(s, i, datetimeText(convertDatetime(f, q, target->qualifier()), target->qualifier()));
            } else {
                rc = bindText(s, i, datetimeText(f, q));
            }
            break;
        }
        case type::Byte:
        case type::Text:
        case type::ExtendedFixed: {
            // Data sent in the BYTE or TEXT manner is refused for BLOB and CLOB columns, which
            // take a handle instead.
            if (target && (target->kind == Kind::Blob || target->kind == Kind::Clob))
                return conversion(error, sqlcode::LongDataToLob, {});
            // An empty vector may have no buffer, and SQLite binds a null pointer as NULL; an
            // empty value (indicator 0, only the end piece uploaded) must stay zero-length.
            static constexpr std::uint8_t noBytes[1] = {};
            const std::uint8_t* bytes = v.lob.empty() ? noBytes : v.lob.data();
            if (v.low() == type::Text)
                rc = sqlite3_bind_text(s, i, reinterpret_cast<const char*>(bytes), static_cast<int>(v.lob.size()),
                                       SQLITE_TRANSIENT);
            else
                rc = sqlite3_bind_blob(s, i, bytes, static_cast<int>(v.lob.size()), SQLITE_TRANSIENT);
            break;
        }
        case type::Boolean:
            if (d.empty())
                return conversion(error, sqlcode::BadElement, {});
            rc = sqlite3_bind_int64(s, i, d[0] != 0);
            break;
        case type::SmartLob: {
            // A handle the session made or fetched: its object's bytes, stored as the column
            // keeps them (CLOB and TEXT as text); without a known column by the value's type name.
            std::vector<std::uint8_t> bytes;
            // The handle holds an object number, and the bytes come from the session's store. No
            // store and an unknown object give the same error.
            if (!options.lobs || !options.lobs->readAll(lob::objectOfHandle(d), bytes))
                return conversion(error, sqlcode::NoSuchLob, {});
            static constexpr std::uint8_t noBytes[1] = {};
            // Keeps an empty object from being bound as NULL. The bytes are local to this case, so
            // SQLite has to copy them here as well.
            const std::uint8_t* p = bytes.empty() ? noBytes : bytes.data();
            bool text = target ? target->kind == Kind::Clob || target->kind == Kind::Text : v.typeName == "clob";
            if (text)
                rc = sqlite3_bind_text64(s, i, reinterpret_cast<const char*>(p), bytes.size(), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
            else
                rc = sqlite3_bind_blob64(s, i, p, bytes.size(), SQLITE_TRANSIENT);
            break;
        }
        default:
            // Types this server does not carry.
            return conversion(error, sqlcode::NotImplemented, {});
        }
    }
    // A specific error set by bindTimeText goes first; otherwise its SQLITE_MISMATCH would be
    // reported as a wrong bind count below.
    if (error.sqlcode != 0)
        return false;
    // SQLite's own failures end here, such as SQLITE_RANGE when i is beyond the statement's
    // parameters.
    if (rc != SQLITE_OK)
        return conversion(error, sqlcode::WrongBindCount, {});
    return true;
}

}  // namespace ifxtest
