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

void readName(SQLICommunication& comm, SQLIKeptText& into)
{
    char text[kTypeNameLimit];
    const std::size_t length = comm.getString(text, sizeof text);
    if (length > 0 && !into.assign(std::string_view(text, length)))
        comm.fail(SQLI_NO_MEMORY);
}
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
    const std::uint16_t type = comm.getU16();
    const std::uint16_t id = comm.getU16();
    comm.skip(6);  // the cost estimate and the server's tuple size, which lacks the room added below
    const std::uint16_t columns = comm.getU16();
    const std::uint16_t names = comm.getU16();
    if (!comm.ok())
        return comm.status();
    statementType_ = type;
    statementId_ = id;
    if (columns == 0)
        return SQLI_OK;

    for (SQLIValueSet* set : {&result_, &wire_}) {
        if (SQLIResult rc = set->resize(columns); rc != SQLI_OK) {
            clear();
            return comm.fail(rc);
        }
    }
    const ZoBlock<std::uint16_t> offsets = allocBlockOrReport<std::uint16_t>(columns);
    std::uint16_t* const nameOffsets = offsets.get();
    if (!nameOffsets)
        comm.fail(SQLI_NO_MEMORY);
    else
        readColumns(comm, traits, nameOffsets);
    if (comm.ok())
        readNames(comm, nameOffsets, names);
    if (!comm.ok()) {
        const std::uint16_t keptType = statementType_, keptId = statementId_;
        clear();
        statementType_ = keptType;
        statementId_ = keptId;
    }
    return comm.status();
}

void SQLIDescription::readColumns(SQLICommunication& comm, const SQLIServerTraits& traits, std::uint16_t* nameOffsets)
{
    const std::size_t count = wire_.count();
    std::uint64_t adjustment = 0, lastRoom = 0;
    for (std::size_t i = 0; i < count && comm.ok(); ++i) {
        SQLIValue& w = wire_[i];
        SQLIValue& r = result_[i];
        nameOffsets[i] = comm.getU16();
        const std::uint32_t offset = comm.getU32();
        w.typeWord = comm.getU16();
        w.extendedId = comm.getU32();
        readName(comm, w.ownerName);
        readName(comm, w.typeName);
        comm.skip(4);
        w.sourceType = comm.getU32();
        w.length = comm.getU32();
        if (!w.ownerName.empty() && !r.ownerName.assign(w.ownerName.view()))
            comm.fail(SQLI_NO_MEMORY);
        if (!w.typeName.empty() && !r.typeName.assign(w.typeName.view()))
            comm.fail(SQLI_NO_MEMORY);

        // Offsets beyond 32 bits cannot belong to any row this client will take.
        const std::uint64_t adjusted = std::uint64_t{offset} + adjustment;
        if (adjusted > UINT32_MAX) {
            comm.fail(SQLI_PROTOCOL_ERROR);
            return;
        }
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
    if (!comm.ok())
        return;

    // Slots: the distance to the next column, which may not lie before this one.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (wire_[i + 1].tupleOffset < wire_[i].tupleOffset) {
            comm.fail(SQLI_PROTOCOL_ERROR);
            return;
        }
        wire_[i].slot = result_[i].slot = wire_[i + 1].tupleOffset - wire_[i].tupleOffset;
    }
    const SQLIValue& last = wire_[count - 1];
    std::uint32_t size = 0;
    if (!sqliWireSize(last, result_[count - 1].type(), traits, size)) {
        comm.fail(SQLI_PROTOCOL_ERROR);
        return;
    }
    wire_[count - 1].slot = result_[count - 1].slot = size;
    // The last entry's offset carries the room of the columns before it; the estimate adds the
    // last column's own room, its size and the slack.
    const std::uint64_t estimate = std::uint64_t{last.tupleOffset} + lastRoom + size + kTupleSlack;
    tupleSize_ = estimate > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(estimate);
}

void SQLIDescription::readNames(SQLICommunication& comm, const std::uint16_t* nameOffsets, std::uint16_t tableSize)
{
    const ZoBlock<char> block = allocBlockOrReport<char>(std::size_t{tableSize} + 1);
    char* const table = block.get();
    if (!table) {
        comm.fail(SQLI_NO_MEMORY);
        return;
    }
    comm.getBytesPadded(table, tableSize);
    const std::size_t count = result_.count();
    for (std::size_t i = 0; i < count && comm.ok(); ++i) {
        const std::size_t from = nameOffsets[i];
        const std::size_t to = i + 1 < count ? nameOffsets[i + 1] : tableSize;
        if (from > to || to > tableSize) {
            comm.fail(SQLI_PROTOCOL_ERROR);
            return;
        }
        const void* nul = std::memchr(table + from, '\0', to - from);
        const std::size_t length =
            nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - (table + from)) : to - from;
        if (length > 0 && !result_[i].name.assign(std::string_view(table + from, length)))
            comm.fail(SQLI_NO_MEMORY);
    }
}
