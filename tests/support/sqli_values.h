// tests/support/sqli_values.h
//
// Buffers for SQLI statement tests: Params builds a parameter value set whose buffers the test
// owns, Row attaches a buffer of the right size to every result column of a description and
// reads the fetched values back, and RequestBytes collects what a test writes through an
// SQLICommunication. Header-only.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "sqli/SQLICommunication.h"
#include "sqli/SQLIValue.h"

namespace sqlivalues {

// A parameter set: value i gets a type, a length word and its in-memory form.
class Params {
public:
    explicit Params(std::size_t count) : indicators_(count, 0), storage_(count) { set.resize(count); }

    template <class T>
    Params& form(std::size_t i, SQLITypeCode type, const T& value, std::uint32_t length = sizeof(T))
    {
        std::vector<std::uint8_t>& buffer = storage_[i];
        buffer.assign(reinterpret_cast<const std::uint8_t*>(&value),
                      reinterpret_cast<const std::uint8_t*>(&value) + sizeof(T));
        return attach(i, type, length, buffer);
    }
    Params& text(std::size_t i, SQLITypeCode type, const std::string& value, std::uint32_t length = 0)
    {
        std::vector<std::uint8_t>& buffer = storage_[i];
        buffer.assign(value.begin(), value.end());
        buffer.push_back(0);
        return attach(i, type, length ? length : static_cast<std::uint32_t>(value.size() + 1), buffer);
    }
    // BYTE or TEXT: the bytes are uploaded after the bind.
    Params& large(std::size_t i, SQLITypeCode type, const std::vector<std::uint8_t>& bytes)
    {
        std::vector<std::uint8_t>& buffer = storage_[i];
        buffer.assign(kSQLIByteTextDescriptorSize, 0);
        lobs_.push_back(bytes);
        attach(i, type, kSQLIByteTextDescriptorSize, buffer);
        set[i].lobData = lobs_.back().data();
        set[i].lobLength = static_cast<std::uint32_t>(bytes.size());
        return *this;
    }
    Params& null(std::size_t i, SQLITypeCode type, std::uint32_t length = 0)
    {
        storage_[i].assign(64, 0);
        attach(i, type, length, storage_[i]);
        indicators_[i] = -1;
        return *this;
    }

    SQLIValueSet set;

private:
    Params& attach(std::size_t i, SQLITypeCode type, std::uint32_t length, std::vector<std::uint8_t>& buffer)
    {
        SQLIValue& v = set[i];
        v.typeWord = sqliWord(type);
        v.length = length;
        v.data = buffer.data();
        v.capacity = buffer.size();
        v.indicator = &indicators_[i];
        indicators_[i] = 0;
        return *this;
    }

    std::vector<std::int16_t> indicators_;
    std::vector<std::vector<std::uint8_t>> storage_;
    std::deque<std::vector<std::uint8_t>> lobs_;
};

// The buffer a fetched column of this type needs.
inline std::size_t bufferSizeFor(const SQLIValue& column)
{
    switch (column.type()) {
    case SQLI_TYPE_CHAR:
    case SQLI_TYPE_NCHAR: return column.length + 1;
    case SQLI_TYPE_VARCHAR:
    case SQLI_TYPE_NVARCHAR: return (column.length & 0xFF) + 1;
    case SQLI_TYPE_LVARCHAR:
    case SQLI_TYPE_EXTENDED_VARIABLE: return 32740;
    case SQLI_TYPE_DECIMAL:
    case SQLI_TYPE_MONEY: return sizeof(SQLIDecimal);
    case SQLI_TYPE_DATETIME: return sizeof(SQLIDateTime);
    case SQLI_TYPE_INTERVAL: return 40;
    case SQLI_TYPE_INT8:
    case SQLI_TYPE_SERIAL8: return sizeof(SQLIInt8);
    case SQLI_TYPE_BYTE:
    case SQLI_TYPE_TEXT: return kSQLIByteTextDescriptorSize;
    case SQLI_TYPE_EXTENDED_FIXED: return column.isSmartLob() ? kSQLISmartLobHandleSize : column.length;
    case SQLI_TYPE_BOOLEAN: return 1;
    default: return column.length;
    }
}

// Buffers for every result column; the values are read after each fetch.
class Row {
public:
    explicit Row(SQLIValueSet& columns) : indicators_(columns.count(), 7), buffers_(columns.count())
    {
        for (std::size_t i = 0; i < columns.count(); ++i) {
            buffers_[i].assign(bufferSizeFor(columns[i]), 0xAB);
            columns[i].data = buffers_[i].data();
            columns[i].capacity = buffers_[i].size();
            columns[i].indicator = &indicators_[i];
        }
    }
    bool isNull(std::size_t i) const { return indicators_[i] == -1; }
    std::int16_t indicator(std::size_t i) const { return indicators_[i]; }
    std::string text(std::size_t i) const { return reinterpret_cast<const char*>(buffers_[i].data()); }
    template <class T>
    T form(std::size_t i) const
    {
        T value{};
        std::memcpy(&value, buffers_[i].data(), sizeof value);
        return value;
    }
    const std::vector<std::uint8_t>& bytes(std::size_t i) const { return buffers_[i]; }

private:
    std::vector<std::int16_t> indicators_;
    std::vector<std::vector<std::uint8_t>> buffers_;
};

// What a test wrote through a buffer without a socket.
inline std::vector<std::uint8_t> written(const SQLICommunication& comm)
{
    return {comm.data(), comm.data() + comm.end()};
}

}  // namespace sqlivalues
