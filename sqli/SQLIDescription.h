// sqli/SQLIDescription.h
//
// The server's description of a statement: its type and id and, per column, the entry of the
// wire set (types as the server sent them) and of the result set (the driver's view: BOOLEAN
// and LVARCHAR extended types turned into their own codes, the column names attached). Every
// offset and size in it is checked as it is read; the tuple size is computed in 32 bits, so
// long LVARCHAR columns cannot wrap it. SQLICMDStatement reads it; tuple decoding uses the slots.
#pragma once

#include <cstdint>

#include "sqli/SQLIValue.h"

class SQLICommunication;

class SQLIDescription {
public:
    // Room an LVARCHAR column is given in the estimated tuple size, by server version.
    static constexpr std::uint32_t kLvarcharRoom94 = 32745;
    static constexpr std::uint32_t kLvarcharRoom = 2054;

    SQLIDescription() = default;
    SQLIDescription(const SQLIDescription&) = delete;
    SQLIDescription& operator=(const SQLIDescription&) = delete;

    // Reads a description element after its code and answers the buffer's status. What it finds
    // wrong is kept in the buffer: SQLI_NO_MEMORY (reported), or SQLI_PROTOCOL_ERROR for a layout
    // that cannot be right (a last column without a wire form, offsets that go back, names
    // outside the name table). A failed description keeps only the statement's type and id.
    SQLIResult parse(SQLICommunication& comm, const SQLIServerTraits& traits);
    void clear();

    std::uint16_t statementType() const { return statementType_; }
    std::uint16_t statementId() const { return statementId_; }
    std::uint32_t tupleSize() const { return tupleSize_; }
    std::size_t columnCount() const { return result_.count(); }
    std::uint16_t booleanCount() const { return booleanCount_; }
    bool hasExtendedTypes() const { return hasExtendedTypes_; }
    SQLIValueSet& result() { return result_; }
    const SQLIValueSet& result() const { return result_; }
    const SQLIValueSet& wire() const { return wire_; }

private:
    void readColumns(SQLICommunication& comm, const SQLIServerTraits& traits, std::uint16_t* nameOffsets);
    void readNames(SQLICommunication& comm, const std::uint16_t* nameOffsets, std::uint16_t tableSize);

    SQLIValueSet result_, wire_;
    std::uint16_t statementType_ = 0;
    std::uint16_t statementId_ = 0;
    std::uint32_t tupleSize_ = 0;
    std::uint16_t booleanCount_ = 0;
    bool hasExtendedTypes_ = false;
};
