// sqli/SQLIDescription.cpp
//
// Reading the description element. Each column's tuple offset is the server's offset plus a
// running adjustment for the columns whose rows are larger than their described slot (BOOLEAN
// 4 bytes, BLOB and CLOB 1, LVARCHAR the room its longest value needs); a column's slot is the
// distance to the next offset, the last column's its natural wire size. The name table is read
// whole and each name taken from its offset to the next one, both checked against the table.
#include "sqli/SQLIDescription.h"

#include <cstring>
#include <string_view>

#include "foundation/zomemory.h"
#include "sqli/SQLICommunication.h"
#include "sqli/SQLIValueTuple.h"

namespace {
constexpr std::uint32_t kBooleanRoom = 4;
constexpr std::uint32_t kSmartLobRoom = 1;
constexpr std::uint32_t kTupleSlack = 16;
constexpr std::size_t kTypeNameLimit = 256;

bool isExtended(SQLITypeCode type) { return type == SQLI_TYPE_EXTENDED_VARIABLE || type == SQLI_TYPE_EXTENDED_FIXED; }

SQLIResult readName(SQLICommunication& comm, SQLIKeptText& into)
{
    char text[kTypeNameLimit];
    std::size_t length = 0;
    if (SQLIResult rc = comm.getString(text, sizeof text, &length); rc != SQLI_OK)
        return rc;
    if (length > 0 && !into.assign(std::string_view(text, length)))
        return SQLI_NO_MEMORY;
    return SQLI_OK;
}

// Frees a block at the end of a scope.
struct FreeOnExit {
    void* block;
    ~FreeOnExit() { freeMemory(block); }
};
}  // namespace

void SQLIDescription::clear()
{
    result_.clear();
    wire_.clear();
    statementType_ = statementId_ = 0;
    tupleSize_ = 0;
    booleanCount_ = 0;
    hasExtendedTypes_ = false;
}

SQLIResult SQLIDescription::parse(SQLICommunication& comm, const SQLIServerTraits& traits)
{
    clear();
    std::uint16_t type = 0, id = 0, tupleSize = 0, columns = 0, names = 0;
    std::uint32_t cost = 0;
    SQLIResult rc = comm.getU16(type);
    if (rc == SQLI_OK)
        rc = comm.getU16(id);
    if (rc == SQLI_OK)
        rc = comm.getU32(cost);
    if (rc == SQLI_OK)
        rc = comm.getU16(tupleSize);
    if (rc == SQLI_OK)
        rc = comm.getU16(columns);
    if (rc == SQLI_OK)
        rc = comm.getU16(names);
    if (rc != SQLI_OK)
        return rc;
    statementType_ = type;
    statementId_ = id;
    if (columns == 0)
        return SQLI_OK;

    if ((rc = result_.resize(columns)) != SQLI_OK || (rc = wire_.resize(columns)) != SQLI_OK) {
        clear();
        return rc;
    }
    auto* nameOffsets = static_cast<std::uint16_t*>(allocOrReport(columns * sizeof(std::uint16_t)));
    FreeOnExit release{nameOffsets};
    if (!nameOffsets)
        rc = SQLI_NO_MEMORY;
    if (rc == SQLI_OK)
        rc = readColumns(comm, traits, nameOffsets);
    if (rc == SQLI_OK)
        rc = readNames(comm, nameOffsets, names);
    if (rc != SQLI_OK) {
        const std::uint16_t keptType = statementType_, keptId = statementId_;
        clear();
        statementType_ = keptType;
        statementId_ = keptId;
    }
    return rc;
}

SQLIResult SQLIDescription::readColumns(SQLICommunication& comm, const SQLIServerTraits& traits,
                                        std::uint16_t* nameOffsets)
{
    const std::size_t count = wire_.count();
    std::uint64_t adjustment = 0, lastRoom = 0;
    for (std::size_t i = 0; i < count; ++i) {
        SQLIValue& w = wire_[i];
        SQLIValue& r = result_[i];
        std::uint32_t offset = 0;
        std::uint16_t unused16 = 0;
        SQLIResult rc = comm.getU16(nameOffsets[i]);
        if (rc == SQLI_OK)
            rc = comm.getU32(offset);
        if (rc == SQLI_OK)
            rc = comm.getU16(w.typeWord);
        if (rc == SQLI_OK)
            rc = comm.getU32(w.extendedId);
        if (rc == SQLI_OK)
            rc = readName(comm, w.ownerName);
        if (rc == SQLI_OK)
            rc = readName(comm, w.typeName);
        if (rc == SQLI_OK)
            rc = comm.getU16(unused16);
        if (rc == SQLI_OK)
            rc = comm.getU16(unused16);
        if (rc == SQLI_OK)
            rc = comm.getU32(w.sourceType);
        if (rc == SQLI_OK)
            rc = comm.getU32(w.length);
        if (rc == SQLI_OK && !w.ownerName.empty() && !r.ownerName.assign(w.ownerName.view()))
            rc = SQLI_NO_MEMORY;
        if (rc == SQLI_OK && !w.typeName.empty() && !r.typeName.assign(w.typeName.view()))
            rc = SQLI_NO_MEMORY;
        if (rc != SQLI_OK)
            return rc;

        // Offsets beyond 32 bits cannot belong to any row this client will take.
        const std::uint64_t adjusted = std::uint64_t{offset} + adjustment;
        if (adjusted > UINT32_MAX)
            return SQLI_PROTOCOL_ERROR;
        w.tupleOffset = static_cast<std::uint32_t>(adjusted);
        r.typeWord = w.typeWord;
        r.length = w.length;
        r.extendedId = w.extendedId;
        r.sourceType = w.sourceType;
        r.tupleOffset = w.tupleOffset;

        const SQLITypeCode type = w.type();
        const std::uint64_t before = adjustment;
        if (isExtended(type) && w.extendedId == kSQLIExtendedBoolean) {
            r.typeWord = static_cast<std::uint16_t>((w.typeWord & ~kSQLITypeCodeMask) | sqliWord(SQLI_TYPE_BOOLEAN));
            if (traits.version951)
                ++booleanCount_;
            else
                adjustment += kBooleanRoom;
        }
        if (w.isSmartLob())
            adjustment += kSmartLobRoom;
        if (isExtended(type) && w.effectiveId() == kSQLIExtendedLvarchar) {
            r.typeWord = static_cast<std::uint16_t>((w.typeWord & ~kSQLITypeCodeMask) | sqliWord(SQLI_TYPE_LVARCHAR));
            adjustment += traits.version94 ? kLvarcharRoom94 : kLvarcharRoom;
        }
        if (isExtended(type))
            hasExtendedTypes_ = true;
        lastRoom = adjustment - before;
    }

    // Slots: the distance to the next column, which may not lie before this one.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (wire_[i + 1].tupleOffset < wire_[i].tupleOffset)
            return SQLI_PROTOCOL_ERROR;
        wire_[i].slot = result_[i].slot = wire_[i + 1].tupleOffset - wire_[i].tupleOffset;
    }
    const SQLIValue& last = wire_[count - 1];
    std::uint32_t size = 0;
    if (!sqliWireSize(last, result_[count - 1].type(), traits, size))
        return SQLI_PROTOCOL_ERROR;
    wire_[count - 1].slot = result_[count - 1].slot = size;
    // The last entry's offset carries the room of the columns before it; the estimate adds the
    // last column's own room, its size and the slack.
    const std::uint64_t estimate = std::uint64_t{last.tupleOffset} + lastRoom + size + kTupleSlack;
    tupleSize_ = estimate > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(estimate);
    return SQLI_OK;
}

SQLIResult SQLIDescription::readNames(SQLICommunication& comm, const std::uint16_t* nameOffsets,
                                      std::uint16_t tableSize)
{
    auto* table = static_cast<char*>(allocOrReport(std::size_t{tableSize} + 1));
    FreeOnExit release{table};
    if (!table)
        return SQLI_NO_MEMORY;
    if (SQLIResult rc = comm.getBytesPadded(table, tableSize); rc != SQLI_OK)
        return rc;
    const std::size_t count = result_.count();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t from = nameOffsets[i];
        const std::size_t to = i + 1 < count ? nameOffsets[i + 1] : tableSize;
        if (from > to || to > tableSize)
            return SQLI_PROTOCOL_ERROR;
        const void* nul = std::memchr(table + from, '\0', to - from);
        const std::size_t length =
            nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - (table + from)) : to - from;
        if (length > 0 && !result_[i].name.assign(std::string_view(table + from, length)))
            return SQLI_NO_MEMORY;
    }
    return SQLI_OK;
}
