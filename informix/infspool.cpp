// informix/infspool.cpp
//
// Records of spooled rows, built and split in one buffer whose capacity is kept, so one write or
// one read of the store moves a whole row. Reading back never writes past a column's buffer:
// text is cut to leave room for its terminator and a form longer than the buffer is not copied.
#include "informix/infspool.h"

#include <cstring>

namespace {
constexpr std::size_t kHeaderSize = 8;  // u16 length word, u16 indicator, u32 data size

bool isText(const SQLIValue& column)
{
    switch (column.type()) {
    case SQLI_TYPE_CHAR:
    case SQLI_TYPE_NCHAR:
    case SQLI_TYPE_VARCHAR:
    case SQLI_TYPE_NVARCHAR:
    case SQLI_TYPE_LVARCHAR:
    case SQLI_TYPE_INTERVAL: return true;  // fetched as text
    default: return false;
    }
}

std::size_t dataSize(const SQLIValue& column)
{
    if (column.isNull() || !column.data)
        return 0;
    if (!isText(column))
        return column.capacity;
    const void* nul = std::memchr(column.data, '\0', column.capacity);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - static_cast<const char*>(column.data))
               : column.capacity;
}
}  // namespace

void InfRowSpool::reset()
{
    store_.reset(true);
    offsets_.clear();
    end_ = 0;
}

int InfRowSpool::append(const SQLIValueSet& columns)
{
    std::size_t total = 0;
    for (const SQLIValue& column : columns)
        total += kHeaderSize + dataSize(column);
    record_.resize(total);
    unsigned char* at = record_.data();
    for (const SQLIValue& column : columns) {
        const auto lengthWord = static_cast<std::uint16_t>(column.length);
        const std::int16_t indicator = column.isNull() ? -1 : 0;
        const auto size = static_cast<std::uint32_t>(dataSize(column));
        std::memcpy(at, &lengthWord, 2);
        std::memcpy(at + 2, &indicator, 2);
        std::memcpy(at + 4, &size, 4);
        if (size)
            std::memcpy(at + kHeaderSize, column.data, size);
        at += kHeaderSize + size;
    }
    if (store_.write(end_, record_.data(), total) != 0)
        return 1;
    offsets_.push_back(end_);
    end_ += total;
    return 0;
}

int InfRowSpool::load(std::size_t row, SQLIValueSet& columns)
{
    const std::uint64_t from = offsets_[row];
    const std::uint64_t to = row + 1 < offsets_.size() ? offsets_[row + 1] : end_;
    record_.resize(static_cast<std::size_t>(to - from));
    if (store_.read(from, record_.data(), record_.size()) != 0)
        return 1;
    const unsigned char* at = record_.data();
    const unsigned char* const stop = record_.data() + record_.size();
    for (SQLIValue& column : columns) {
        std::int16_t indicator = -1;
        std::uint32_t size = 0;
        if (stop - at >= static_cast<std::ptrdiff_t>(kHeaderSize)) {
            std::memcpy(&indicator, at + 2, 2);
            std::memcpy(&size, at + 4, 4);
            at += kHeaderSize;
        }
        if (size > static_cast<std::size_t>(stop - at))
            size = static_cast<std::uint32_t>(stop - at);
        column.setIndicator(indicator);
        column.truncated = false;
        if (column.data && indicator >= 0) {
            if (isText(column) && column.capacity > 0) {
                const std::size_t kept = size < column.capacity ? size : column.capacity - 1;
                std::memcpy(column.data, at, kept);
                static_cast<char*>(column.data)[kept] = '\0';
            } else if (size <= column.capacity) {
                std::memcpy(column.data, at, size);
            }
        }
        at += size;
    }
    return 0;
}
