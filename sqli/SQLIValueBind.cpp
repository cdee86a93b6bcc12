// sqli/SQLIValueBind.cpp
//
// Writing parameter values. The bind element and the upload agree by construction on which
// values send pieces (isUploaded), so the count announced is the count uploaded and the server
// never waits for pieces that do not come. NULL values send no data and no pieces.
#include "sqli/SQLIValueBind.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "sqli/SQLICommunication.h"
#include "sqli/SQLIValueNumeric.h"
#include "sqli/SQLIValueText.h"
#include "sqli/SQLIValueTime.h"

namespace {
constexpr std::string_view kOwner = "informix";
// The u16 in front of the SMALLINT data, in the place where the text, float and BOOLEAN forms
// write 0; kIntegerPrecision does the same for the 32-bit forms.
constexpr std::uint16_t kSmallIntPrecision = 0x0500;
constexpr std::uint16_t kIntegerPrecision = 0x0A00;
constexpr std::uint16_t kNullIndicator = 0xFFFF;
// Even, so only the last data piece of a value can have an odd length and need a pad byte.
constexpr std::size_t kPieceSize = 1024;
// A threshold, not a hard limit: putUploads tests it before adding a piece, so the buffer may pass
// it by one piece.
constexpr std::size_t kUploadSendSize = 32768;
constexpr std::uint32_t kLvarcharFetchLength94 = 32740;
constexpr std::uint32_t kLvarcharFetchLength = 2048;
// The bytes of an SQLIDecimal that come before its digits; digitCount can be read once this many
// are present.
constexpr std::size_t kDecimalHeader = 6;

bool isExtended(SQLITypeCode type) { return type == SQLI_TYPE_EXTENDED_VARIABLE || type == SQLI_TYPE_EXTENDED_FIXED; }

// EXTENDED_FIXED counts here whatever it holds; isUploaded then leaves out the values whose
// describing entry is a BLOB or CLOB.
bool isLargeObjectType(SQLITypeCode type)
{
    return type == SQLI_TYPE_BYTE || type == SQLI_TYPE_TEXT || type == SQLI_TYPE_EXTENDED_FIXED;
}

void putNamedType(SQLICommunication& comm, std::uint16_t word, std::string_view owner, std::string_view name)
{
    comm.putU16(word);
    comm.putString(owner);
    comm.putString(name);
}

// The type comes from the value (v), corrected by its describing entry (d): a DECIMAL bound to a
// MONEY parameter goes out as MONEY, and a value for a BLOB or CLOB is named as such whatever its
// own type, BOOLEAN excepted. The choice has to match the data form putData writes for the same
// pair.
void putTypeWord(SQLICommunication& comm, const SQLIValue& v, const SQLIValue& d)
{
    if (v.type() == SQLI_TYPE_BOOLEAN)
        putNamedType(comm, v.typeWord, kOwner, "boolean");
    else if (d.isSmartLob())
        putNamedType(comm, sqliWord(SQLI_TYPE_SMART_LOB), kOwner,
                     d.effectiveId() == kSQLIExtendedBlob ? "blob" : "clob");
    else if (v.type() == SQLI_TYPE_DECIMAL && d.type() == SQLI_TYPE_MONEY)
        comm.putU16(sqliWord(SQLI_TYPE_MONEY));
    else if (v.type() == SQLI_TYPE_EXTENDED_VARIABLE || v.type() == SQLI_TYPE_LVARCHAR)
        putNamedType(comm, sqliWord(SQLI_TYPE_LVARCHAR), kOwner, "lvarchar");
    else
        comm.putU16(v.typeWord);
}

// A value the wire cannot carry: the request it belongs to is never sent.
void refuse(SQLICommunication& comm) { comm.fail(SQLI_PROTOCOL_ERROR); }

template <class T>
bool loadForm(const SQLIValue& v, T& out)
{
    if (!holdsForm(v, sizeof out))
        return false;
    // Copied rather than read through a cast pointer, because a parameter buffer has no guaranteed
    // alignment for T.
    std::memcpy(&out, v.data, sizeof out);
    return true;
}

// n must not exceed 8, the size of the local array. With swap and n = 4 the bytes go out in the
// order p[3], p[2], p[1], p[0].
void putFloatBytes(SQLICommunication& comm, const SQLIValue& v, std::size_t n, bool swap)
{
    if (!holdsForm(v, n))
        return refuse(comm);
    std::uint8_t bytes[8];
    const auto* p = static_cast<const std::uint8_t*>(v.data);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = swap ? p[n - 1 - i] : p[i];
    comm.putU16(0);
    comm.putBytes(bytes, n);
}

// The caller's buffer may be shorter than a whole SQLIDecimal, as long as it holds the header and
// the digits it declares.
void putDecimalValue(SQLICommunication& comm, const SQLIValue& v)
{
    SQLIDecimal value{};
    if (!holdsForm(v, kDecimalHeader))
        return refuse(comm);
    // Copies what the buffer has and no more; the rest of the record stays zero.
    std::memcpy(&value, v.data, std::min(v.capacity, sizeof value));
    // With a capacity of 10, four digits pass (6 + 4) and five are refused (11 > 10). The negative
    // test comes first because -1 cast to size_t and added to 6 wraps to 5, which would pass. The
    // upper limit on digits is left to putDecimalBind.
    if (value.digitCount < 0 || kDecimalHeader + static_cast<std::size_t>(value.digitCount) > v.capacity)
        return refuse(comm);
    putDecimalBind(comm, value);
}

// A qualifier given with the value, else the column's.
std::uint32_t qualifierOf(std::uint32_t given, const SQLIValue& v) { return (given ? given : v.length) & 0xFFFF; }

// Writes what follows the u16 0 indicator from putBindElement. The form follows v's type; d
// matters only for BLOB and CLOB, and i only locates the handle.
void putData(SQLICommunication& comm, const SQLIValue& v, const SQLIValue& d, std::size_t i, const SQLIBindPlan& plan)
{
    switch (v.type()) {
    case SQLI_TYPE_CHAR:
    case SQLI_TYPE_VARCHAR:
    case SQLI_TYPE_NCHAR:
    case SQLI_TYPE_NVARCHAR: return putTextBind(comm, v);
    case SQLI_TYPE_SMALLINT: {
        std::int16_t value = 0;
        if (!loadForm(v, value))
            return refuse(comm);
        comm.putU16(kSmallIntPrecision);
        comm.putU16(static_cast<std::uint16_t>(value));
        return;
    }
    case SQLI_TYPE_INTEGER:
    case SQLI_TYPE_SERIAL:
    case SQLI_TYPE_DATE: {
        std::int32_t value = 0;
        if (!loadForm(v, value))
            return refuse(comm);
        comm.putU16(kIntegerPrecision);
        comm.putU32(static_cast<std::uint32_t>(value));
        return;
    }
    case SQLI_TYPE_FLOAT: return putFloatBytes(comm, v, 8, plan.traits.floatSwap);
    case SQLI_TYPE_SMALLFLOAT: return putFloatBytes(comm, v, 4, plan.traits.floatSwap);
    case SQLI_TYPE_DECIMAL:
    case SQLI_TYPE_MONEY: return putDecimalValue(comm, v);
    case SQLI_TYPE_DATETIME: {
        SQLIDateTime value{};
        if (!loadForm(v, value))
            return refuse(comm);
        return putDateTimeBind(comm, value, qualifierOf(value.tail, v));
    }
    case SQLI_TYPE_INTERVAL: {
        SQLIInterval value{};
        if (!loadForm(v, value))
            return refuse(comm);
        return putIntervalBind(comm, value, qualifierOf(value.qualifier, v));
    }
    case SQLI_TYPE_BYTE:
    case SQLI_TYPE_TEXT:
    case SQLI_TYPE_EXTENDED_FIXED:
    case SQLI_TYPE_EXTENDED_VARIABLE: {
        // Tested before v's own type, since a BYTE or TEXT value may be bound to a BLOB or CLOB
        // parameter and then goes out as a handle.
        if (d.isSmartLob()) {
            if (!plan.lobHandles)
                return refuse(comm);
            comm.putU16(0);
            comm.putU32(kSQLISmartLobHandleSize);
            // Handles are indexed by the value's position among all values, not among the large
            // objects: at 72 bytes each, the handle of value 2 starts at byte 144.
            comm.putBytes(plan.lobHandles + i * kSQLISmartLobHandleSize, kSQLISmartLobHandleSize);
            return;
        }
        if (v.type() == SQLI_TYPE_EXTENDED_VARIABLE)
            return putLvarcharBind(comm, v);
        // The descriptor carries no content. This branch is reached under the same conditions as
        // isUploaded, so putUploads sends the bytes of each value that ends here.
        static constexpr std::uint8_t kEmptyDescriptor[kSQLIByteTextDescriptorSize] = {};
        comm.putU16(0);
        comm.putBytes(kEmptyDescriptor, sizeof kEmptyDescriptor);
        return;
    }
    case SQLI_TYPE_INT8:
    case SQLI_TYPE_SERIAL8: {
        SQLIInt8 value{};
        if (!loadForm(v, value))
            return refuse(comm);
        return putInt8Bind(comm, value);
    }
    case SQLI_TYPE_LVARCHAR: return putLvarcharBind(comm, v);
    case SQLI_TYPE_BOOLEAN: {
        std::uint8_t value = 0;
        if (!loadForm(v, value))
            return refuse(comm);
        // A u32 length of 1, the value byte and a pad byte that the length does not count. Any
        // nonzero input goes out as 1.
        comm.putU16(0);
        comm.putU32(1);
        comm.putByte(value != 0);
        comm.putByte(0);
        return;
    }
    default: return refuse(comm);
    }
}
}  // namespace

// The description is used for all values or for none: with three described parameters and four
// values, even value 0 describes itself. The result refers into one of the two sets and is valid
// only while that set is.
const SQLIValue& describingEntry(const SQLIValueSet& values, std::size_t i, const SQLIBindPlan& plan)
{
    if (plan.describing && plan.describing->count() >= values.count())
        return (*plan.describing)[i];
    return values[i];
}

bool isUploaded(const SQLIValueSet& values, std::size_t i, const SQLIBindPlan& plan)
{
    const SQLIValue& v = values[i];
    return !v.isNull() && isLargeObjectType(v.type()) && !describingEntry(values, i, plan).isSmartLob();
}

void putBindElement(SQLICommunication& comm, const SQLIValueSet& values, const SQLIBindPlan& plan)
{
    comm.putU16(sqliCode(SQLI_MSG_BIND));
    comm.putU16(static_cast<std::uint16_t>(values.count()));
    for (std::size_t i = 0; i < values.count(); ++i) {
        const SQLIValue& v = values[i];
        const SQLIValue& d = describingEntry(values, i, plan);
        putTypeWord(comm, v, d);
        // The type is already written, so a NULL is still typed. Skipping putData means its buffer
        // is never checked and cannot cause a refusal.
        if (v.isNull()) {
            comm.putU16(kNullIndicator);
            comm.putU16(0);
            continue;
        }
        comm.putU16(0);
        putData(comm, v, d, i, plan);
    }
}

void putUploads(SQLICommunication& comm, const SQLIValueSet& values, const SQLIBindPlan& plan)
{
    // Every value is checked before the first part leaves, so a refused value never leaves the
    // server holding half a request.
    std::size_t count = 0;
    for (std::size_t i = 0; i < values.count(); ++i) {
        if (!isUploaded(values, i, plan))
            continue;
        // A missing pointer is accepted with length 0; such a value sends only its end piece.
        if (!values[i].lobData && values[i].lobLength > 0)
            return refuse(comm);
        ++count;
    }
    if (count == 0)
        return;
    comm.putU16(sqliCode(SQLI_MSG_BYTE_TEXT_UPLOAD));
    comm.putU16(static_cast<std::uint16_t>(count));
    for (std::size_t i = 0; i < values.count(); ++i) {
        if (!isUploaded(values, i, plan))
            continue;
        const SQLIValue& v = values[i];
        const auto* bytes = static_cast<const std::uint8_t*>(v.lobData);
        // A failed part ends the pieces: the rest of a large value is not walked for nothing.
        for (std::size_t at = 0; comm.ok();) {
            // 2500 bytes go out as pieces of 1024, 1024 and 452, then one of 0. The offset never
            // passes lobLength, so the subtraction cannot wrap.
            const std::size_t n = std::min<std::size_t>(kPieceSize, v.lobLength - at);
            // Done between pieces, so a piece's header, bytes and pad stay together in one part.
            if (comm.end() >= kUploadSendSize)
                comm.flushRequest(false);
            comm.putU16(sqliCode(SQLI_MSG_BYTE_TEXT_CHUNK));
            comm.putU16(static_cast<std::uint16_t>(n));
            // The header just written with length 0 is the end piece, so the loop stops after
            // writing it, not before.
            if (n == 0)
                break;
            comm.putBytes(bytes + at, n);
            // The pad is not counted in n: a piece of 453 bytes announces 453 and occupies 454.
            if (n & 1)
                comm.putByte(0);
            at += n;
        }
    }
}

// Unlike putTypeWord, the names come from each wire entry, not from fixed strings. Extended types
// other than BLOB, CLOB, BOOLEAN and LVARCHAR go out as their plain type word.
void putResultTypes(SQLICommunication& comm, const SQLIValueSet& wire, bool scrollForm, const SQLIServerTraits& traits)
{
    comm.putU16(sqliCode(SQLI_MSG_RESULT_TYPES));
    comm.putU16(1);
    comm.putU16(static_cast<std::uint16_t>(wire.count()));
    for (const SQLIValue& w : wire) {
        const SQLITypeCode type = w.type();
        const bool extended = isExtended(type);
        if (w.isSmartLob())
            putNamedType(comm, sqliWord(SQLI_TYPE_SMART_LOB), w.ownerName.view(), w.typeName.view());
        else if (extended && w.effectiveId() == kSQLIExtendedBoolean)
            putNamedType(comm, sqliWord(SQLI_TYPE_BOOLEAN), w.ownerName.view(), w.typeName.view());
        else if (extended && w.effectiveId() == kSQLIExtendedLvarchar && scrollForm)
            putNamedType(comm, sqliWord(SQLI_TYPE_LVARCHAR), w.ownerName.view(), w.typeName.view());
        else if (extended && w.effectiveId() == kSQLIExtendedLvarchar)
            comm.putU16(0);
        else
            comm.putU16(w.typeWord);
        // The fetch form replaces the length of variable types: an entry of length 100 asks for
        // 32740 when version94 is set and 2048 otherwise. The test is on the type alone, so it
        // covers every EXTENDED_VARIABLE entry; the scroll form keeps 100.
        std::uint32_t length = w.length;
        if (!scrollForm && (type == SQLI_TYPE_EXTENDED_VARIABLE || type == SQLI_TYPE_LVARCHAR))
            length = traits.version94 ? kLvarcharFetchLength94 : kLvarcharFetchLength;
        comm.putU32(length);
    }
}
