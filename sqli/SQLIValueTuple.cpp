// sqli/SQLIValueTuple.cpp
//
// Decoding one row. A first pass over each column (columnSpan) finds how many bytes it takes
// and whether it is NULL, checking every size against the bytes left; the store then reads only
// inside that span. The last column takes its natural size, not "the rest of the tuple", so a
// row after NULL BLOBs (which take 5 bytes instead of 77) is never read past its end.
#include "sqli/SQLIValueTuple.h"

#include <algorithm>
#include <cstring>

#include "sqli/SQLIValueNumeric.h"
#include "sqli/SQLIValueText.h"
#include "sqli/SQLIValueTime.h"

namespace {
constexpr std::size_t kExtendedHeader = 5;  // the NULL flag and a u32 length
// A NULL smart large object sends only the 5 header bytes; any other adds the handle, 77 bytes in
// all.
constexpr std::size_t kSmartLobSpan = kExtendedHeader + kSQLISmartLobHandleSize;
constexpr std::size_t kBooleanSpan = 6;
constexpr std::size_t kShortBooleanSpan = 2;
// The leading u16 doubles as the NULL mark: 0 there means NULL, so a real value has something else
// in it.
constexpr std::size_t kInt8Span = 10;
// This is the second byte of the flags word at 38, so the NULL bit can be tested without loading
// the word.
constexpr std::size_t kNullFlagByte = 39;
constexpr std::size_t kFlagsWord = 38;

// A NULL column still consumes bytes, so the walk over a row advances by `consumed` whatever
// `null` says.
struct Span {
    std::size_t consumed = 0;
    bool null = false;
};

bool allOnes(const std::uint8_t* p, std::size_t n)
{
    return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0xFF; });
}

bool isSmartLobColumn(const SQLIValue& v) { return v.type() == SQLI_TYPE_EXTENDED_FIXED && v.isSmartLob(); }

// The form a fixed-size column must at least hold, or 0 for the types that size themselves.
std::size_t fixedForm(SQLITypeCode type)
{
    // These are minimums, as a slot may be wider. The DECIMAL and DATETIME groups need just the
    // exponent byte, which is all the NULL test reads. CHAR and NCHAR fall to 0, so an empty slot
    // passes.
    switch (type) {
    case SQLI_TYPE_SMALLINT: return 2;
    case SQLI_TYPE_INTEGER:
    case SQLI_TYPE_SERIAL:
    case SQLI_TYPE_DATE:
    case SQLI_TYPE_SMALLFLOAT: return 4;
    case SQLI_TYPE_FLOAT: return 8;
    case SQLI_TYPE_DECIMAL:
    case SQLI_TYPE_MONEY:
    case SQLI_TYPE_DATETIME:
    case SQLI_TYPE_INTERVAL: return 1;
    case SQLI_TYPE_BYTE:
    case SQLI_TYPE_TEXT: return kSQLIByteTextDescriptorSize;
    case SQLI_TYPE_INT8:
    case SQLI_TYPE_SERIAL8: return kInt8Span;
    default: return 0;
    }
}

// The NULL mark of a fixed-size column whose slot has been checked.
bool fixedNull(SQLITypeCode type, const std::uint8_t* p, std::size_t slot)
{
    // Reads without bounds checks: the caller must first have compared the slot with fixedForm and
    // with the bytes left. The integer marks are the lowest value of each width, so -32768 in a
    // SMALLINT reads as NULL.
    switch (type) {
    case SQLI_TYPE_CHAR:
    // A CHAR is NULL when its first byte is zero. An empty slot has no first byte to look at and
    // counts as not NULL.
    case SQLI_TYPE_NCHAR: return slot > 0 && p[0] == 0;
    case SQLI_TYPE_SMALLINT: return loadU16(p) == 0x8000;
    case SQLI_TYPE_INTEGER:
    case SQLI_TYPE_SERIAL:
    case SQLI_TYPE_DATE: return loadU32(p) == 0x80000000u;
    case SQLI_TYPE_FLOAT: return allOnes(p, 8);
    case SQLI_TYPE_SMALLFLOAT: return allOnes(p, 4);
    case SQLI_TYPE_DECIMAL:
    case SQLI_TYPE_MONEY:
    case SQLI_TYPE_DATETIME:
    case SQLI_TYPE_INTERVAL: return p[0] == 0;
    case SQLI_TYPE_BYTE:
    case SQLI_TYPE_TEXT: return (p[kNullFlagByte] & 1) != 0;
    case SQLI_TYPE_INT8:
    case SQLI_TYPE_SERIAL8: return loadU16(p) == 0;
    default: return false;
    }
}

// On true, `consumed` is at most `rem`. The callers rely on that: they add it to their offset and
// compute `length - at` unsigned, which would wrap if a column could run past the row. On false
// the span may be half filled and must not be used.
bool columnSpan(const SQLIValue& v, const std::uint8_t* p, std::size_t rem, const SQLIServerTraits& traits, Span& span)
{
    span = Span{};
    switch (const SQLITypeCode type = v.type()) {
    case SQLI_TYPE_CHAR:
    case SQLI_TYPE_NCHAR:
    case SQLI_TYPE_SMALLINT:
    case SQLI_TYPE_INTEGER:
    case SQLI_TYPE_SERIAL:
    case SQLI_TYPE_DATE:
    case SQLI_TYPE_FLOAT:
    case SQLI_TYPE_SMALLFLOAT:
    case SQLI_TYPE_DECIMAL:
    case SQLI_TYPE_MONEY:
    case SQLI_TYPE_DATETIME:
    case SQLI_TYPE_INTERVAL:
    case SQLI_TYPE_BYTE:
    case SQLI_TYPE_TEXT:
    case SQLI_TYPE_INT8:
    case SQLI_TYPE_SERIAL8:
        // Both bounds come before fixedNull, which reads up to byte 39 of a BYTE or TEXT slot.
        if (v.slot < fixedForm(type) || v.slot > rem)
            return false;
        span.consumed = v.slot;
        span.null = fixedNull(type, p, v.slot);
        return true;
    case SQLI_TYPE_VARCHAR:
    case SQLI_TYPE_NVARCHAR:
        // The length byte is itself read from the row, hence the test for an empty remainder
        // first. A length byte of 5 takes 6 bytes.
        if (rem < 1 || std::size_t{p[0]} + 1 > rem)
            return false;
        span.consumed = std::size_t{p[0]} + 1;
        // NULL is a one-byte string holding a zero; a length of 0 is an empty string, not NULL.
        // Reading p[1] is within the row, since a length of 1 has just been shown to leave 2
        // bytes.
        span.null = p[0] == 1 && p[1] == 0;
        return true;
    case SQLI_TYPE_EXTENDED_VARIABLE:
    case SQLI_TYPE_LVARCHAR:
        if (rem < kExtendedHeader)
            return false;
        span.null = p[0] == 1;
        span.consumed = kExtendedHeader;
        if (!span.null) {
            const std::uint32_t length = loadU32(p + 1);
            // Subtracting from `rem`, already known to be at least 5, avoids the wrap that adding
            // 5 to a huge length could cause where size_t has 32 bits. With 12 bytes left, a
            // length of 7 passes and 8 fails.
            if (length > rem - kExtendedHeader)
                return false;
            span.consumed += length;
        }
        return true;
    case SQLI_TYPE_EXTENDED_FIXED:
        // Other fixed extended types carry no NULL mark that is read here: they take their slot
        // and count as not NULL.
        if (!isSmartLobColumn(v)) {
            span.consumed = v.slot;
            return v.slot <= rem;
        }
        if (rem < kExtendedHeader)
            return false;
        span.null = p[0] == 1;
        span.consumed = span.null ? kExtendedHeader : kSmartLobSpan;
        return span.consumed <= rem;
    case SQLI_TYPE_BOOLEAN:
        if (rem < 1)
            return false;
        span.null = p[0] == 1;
        // The value byte follows the flag directly on a 9.51 server, so a slot of 1 is raised to 2
        // to cover it. Otherwise it sits after the 5-byte header, which makes 6 bytes, or 5 when
        // NULL.
        if (traits.version951)
            span.consumed = span.null ? kShortBooleanSpan : std::max<std::size_t>(v.slot, kShortBooleanSpan);
        else
            span.consumed = span.null ? kExtendedHeader : kBooleanSpan;
        return span.consumed <= rem;
    default: return false;
    }
}

// `n` must be at most 8, the size of the local buffer. With `swap` the order is reversed: for 4
// bytes, p[3] goes first and p[0] last.
void storeFloat(SQLIValue& v, const std::uint8_t* p, std::size_t n, bool swap)
{
    std::uint8_t bytes[8];
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = swap ? p[n - 1 - i] : p[i];
    storeForm(v, bytes, n);
}

// Expects a column that is not NULL, has a buffer, and whose span was already measured; the fixed
// reads below depend on those checks. False means the bytes do not decode, and the callers turn it
// into SQLI_PROTOCOL_ERROR.
bool storeValue(SQLIValue& v, const std::uint8_t* p, const Span& span, const SQLIServerTraits& traits)
{
    switch (v.type()) {
    case SQLI_TYPE_CHAR:
    case SQLI_TYPE_NCHAR: storeText(v, p, span.consumed); return true;
    case SQLI_TYPE_SMALLINT: {
        const auto value = static_cast<std::int16_t>(loadU16(p));
        storeForm(v, &value, sizeof value);
        return true;
    }
    case SQLI_TYPE_INTEGER:
    case SQLI_TYPE_SERIAL:
    case SQLI_TYPE_DATE: {
        const auto value = static_cast<std::int32_t>(loadU32(p));
        storeForm(v, &value, sizeof value);
        return true;
    }
    case SQLI_TYPE_FLOAT: storeFloat(v, p, 8, traits.floatSwap); return true;
    case SQLI_TYPE_SMALLFLOAT: storeFloat(v, p, 4, traits.floatSwap); return true;
    case SQLI_TYPE_DECIMAL:
    case SQLI_TYPE_MONEY: {
        SQLIDecimal value{};
        if (!decodeDecimal(p, span.consumed, value))
            return false;
        storeForm(v, &value, sizeof value);
        return true;
    }
    case SQLI_TYPE_DATETIME: {
        SQLIDateTime value;
        decodeDateTime(p, span.consumed, value);
        storeForm(v, &value, sizeof value);
        return true;
    }
    case SQLI_TYPE_INTERVAL: {
        // The text is formatted one place in, so the stored form starts with a space: "12-03"
        // becomes " 12-03". The capacity passed is 63 for that reason, and strlen counts the space
        // too.
        char text[64] = {' '};
        if (formatDateTimeText(v.length, p, span.consumed, text + 1, sizeof text - 1) < 0)
            return false;
        storeText(v, text, std::strlen(text));
        return true;
    }
    case SQLI_TYPE_BYTE:
    case SQLI_TYPE_TEXT: {
        std::uint8_t descriptor[kSQLIByteTextDescriptorSize];
        std::memcpy(descriptor, p, sizeof descriptor);
        // Only the flags word is converted to a host number; the rest of the descriptor is passed
        // on byte for byte.
        const std::uint16_t flags = loadU16(p + kFlagsWord);
        std::memcpy(descriptor + kFlagsWord, &flags, sizeof flags);
        storeForm(v, descriptor, sizeof descriptor);
        return true;
    }
    case SQLI_TYPE_VARCHAR:
    case SQLI_TYPE_NVARCHAR: storeText(v, p + 1, span.consumed - 1); return true;
    case SQLI_TYPE_INT8:
    case SQLI_TYPE_SERIAL8: {
        SQLIInt8 value{};
        decodeInt8(p, value);
        storeForm(v, &value, sizeof value);
        return true;
    }
    case SQLI_TYPE_EXTENDED_VARIABLE:
    case SQLI_TYPE_LVARCHAR: storeText(v, p + kExtendedHeader, span.consumed - kExtendedHeader); return true;
    case SQLI_TYPE_EXTENDED_FIXED:
        if (isSmartLobColumn(v))
            storeForm(v, p + kExtendedHeader, kSQLISmartLobHandleSize);
        else
            storeForm(v, p, span.consumed);
        return true;
    case SQLI_TYPE_BOOLEAN: {
        // Any nonzero byte becomes 1, so the buffer holds just 0 or 1.
        const std::uint8_t value = p[traits.version951 ? 1 : kExtendedHeader] != 0;
        storeForm(v, &value, 1);
        return true;
    }
    default: return false;
    }
}
}  // namespace

// `spans` needs room for one entry per column. After an error the entries before the failing
// column are already written. Bytes left over after the last column are not an error.
SQLIResult measureTuple(const SQLIValueSet& columns, const std::uint8_t* row, std::size_t length,
                        const SQLIServerTraits& traits, SQLIColumnSpan* spans)
{
    std::size_t at = 0;
    for (const SQLIValue& v : columns) {
        const std::uint8_t* const p = row + at;
        const std::size_t rem = length - at;
        // The common types in one step, with columnSpan's checks; the others through it.
        Span span;
        // Each case here must keep the same bounds and NULL mark as columnSpan. decodeTuple
        // without spans and countNullBooleans use columnSpan alone, so a change in one place would
        // make the two paths read the same row differently.
        switch (v.type()) {
        case SQLI_TYPE_INTEGER:
        case SQLI_TYPE_SERIAL:
        case SQLI_TYPE_DATE:
            if (v.slot < 4 || v.slot > rem)
                return SQLI_PROTOCOL_ERROR;
            span = {v.slot, loadU32(p) == 0x80000000u};
            break;
        case SQLI_TYPE_INT8:
        case SQLI_TYPE_SERIAL8:
            if (v.slot < kInt8Span || v.slot > rem)
                return SQLI_PROTOCOL_ERROR;
            span = {v.slot, loadU16(p) == 0};
            break;
        case SQLI_TYPE_DECIMAL:
        case SQLI_TYPE_MONEY:
        case SQLI_TYPE_DATETIME:
            if (v.slot < 1 || v.slot > rem)
                return SQLI_PROTOCOL_ERROR;
            span = {v.slot, p[0] == 0};
            break;
        case SQLI_TYPE_FLOAT: {
            if (v.slot < 8 || v.slot > rem)
                return SQLI_PROTOCOL_ERROR;
            std::uint64_t bits;
            // Copied because a column may start at an unaligned address. All ones looks the same
            // in either byte order, so no swap is needed before the comparison.
            std::memcpy(&bits, p, sizeof bits);
            span = {v.slot, bits == ~std::uint64_t{0}};
            break;
        }
        case SQLI_TYPE_CHAR:
        case SQLI_TYPE_NCHAR:
            if (v.slot > rem)
                return SQLI_PROTOCOL_ERROR;
            span = {v.slot, v.slot > 0 && p[0] == 0};
            break;
        case SQLI_TYPE_VARCHAR:
        case SQLI_TYPE_NVARCHAR:
            if (rem < 1 || std::size_t{p[0]} + 1 > rem)
                return SQLI_PROTOCOL_ERROR;
            span = {std::size_t{p[0]} + 1, p[0] == 1 && p[1] == 0};
            break;
        default:
            if (!columnSpan(v, p, rem, traits, span))
                return SQLI_PROTOCOL_ERROR;
            break;
        }
        // A tuple is at most SQLIRowBlock::kTupleLimit bytes, so its offsets fit 32 bits.
        *spans++ = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(span.consumed), span.null};
        at += span.consumed;
    }
    return SQLI_OK;
}

// Trusts the offsets as they stand, so columns, row and traits must be the ones measureTuple was
// given.
SQLIResult storeTuple(SQLIValueSet& columns, const std::uint8_t* row, const SQLIColumnSpan* spans,
                      const SQLIServerTraits& traits)
{
    for (SQLIValue& v : columns) {
        const SQLIColumnSpan& s = *spans++;
        // Cleared for every column, so a flag from the previous row cannot linger on one that
        // stores nothing this time.
        v.truncated = false;
        v.setIndicator(s.null ? -1 : 0);
        // A NULL column leaves its buffer as it was; the indicator alone tells the reader to
        // ignore the old contents.
        if (!s.null && v.data && !storeValue(v, row + s.offset, Span{s.length, false}, traits))
            return SQLI_PROTOCOL_ERROR;
    }
    return SQLI_OK;
}

SQLIResult decodeTuple(SQLIValueSet& columns, const std::uint8_t* row, std::size_t length,
                       const SQLIServerTraits& traits, SQLIColumnSpan* spans)
{
    // With spans the whole row is measured before anything is stored, so a short row leaves
    // buffers and indicators untouched. The single pass below may already have written earlier
    // columns when it meets a bad one.
    if (spans) {
        const SQLIResult rc = measureTuple(columns, row, length, traits, spans);
        return rc != SQLI_OK ? rc : storeTuple(columns, row, spans, traits);
    }
    std::size_t at = 0;
    for (SQLIValue& v : columns) {
        Span span;
        if (!columnSpan(v, row + at, length - at, traits, span))
            return SQLI_PROTOCOL_ERROR;
        v.truncated = false;
        v.setIndicator(span.null ? -1 : 0);
        if (!span.null && v.data && !storeValue(v, row + at, span, traits))
            return SQLI_PROTOCOL_ERROR;
        at += span.consumed;
    }
    return SQLI_OK;
}

std::int32_t countNullBooleans(const SQLIValueSet& columns, const std::uint8_t* row, std::size_t length,
                               const SQLIServerTraits& traits)
{
    std::size_t at = 0;
    std::int32_t nulls = 0;
    for (const SQLIValue& v : columns) {
        Span span;
        if (!columnSpan(v, row + at, length - at, traits, span))
            return -1;
        // Every column is measured, not just the BOOLEAN ones, because each offset depends on the
        // sizes before it.
        if (v.type() == SQLI_TYPE_BOOLEAN && span.null)
            ++nulls;
        at += span.consumed;
    }
    return nulls;
}

bool sqliWireSize(const SQLIValue& wireEntry, SQLITypeCode resultType, const SQLIServerTraits& traits,
                  std::uint32_t& size)
{
    // Precision, or a qualifier's digit count, sits in bits 8 to 15 of the length.
    const std::uint32_t digits = (wireEntry.length >> 8) & 0xFF;
    switch (resultType) {
    case SQLI_TYPE_DECIMAL:
    case SQLI_TYPE_MONEY:
    case SQLI_TYPE_DATETIME:
    // Two digits fit in a byte, an odd count rounds up, and the exponent byte is added: 5 digits
    // give 3 + 1 = 4 bytes, 16 give 8 + 1 = 9.
    case SQLI_TYPE_INTERVAL: size = (digits + 1) / 2 + 1; return true;
    case SQLI_TYPE_BYTE:
    case SQLI_TYPE_TEXT: size = kSQLIByteTextDescriptorSize; return true;
    case SQLI_TYPE_INT8:
    case SQLI_TYPE_SERIAL8: size = kInt8Span; return true;
    // A 9.51 server's BOOLEAN is its NULL flag and its value byte.
    case SQLI_TYPE_BOOLEAN: size = traits.version951 ? kShortBooleanSpan : kBooleanSpan; return true;
    case SQLI_TYPE_EXTENDED_VARIABLE:
    case SQLI_TYPE_EXTENDED_FIXED:
        size = wireEntry.isSmartLob() ? static_cast<std::uint32_t>(kSmartLobSpan - 1) : wireEntry.length;
        return true;
    default: {
        const auto code = static_cast<std::uint16_t>(resultType);
        // For a refused code `size` is left unset, so the caller must check the result before
        // using it.
        if (code == 9 || (code >= 19 && code <= 39) || code == 42 || code == 44 || code > 45)
            return false;
        size = wireEntry.length;
        return true;
    }
    }
}
