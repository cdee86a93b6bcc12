// sqli/SQLIRowBlock.cpp
//
// Storage of a reply's rows. Buffers grow by doubling and are kept between replies, so a cursor
// fetched block after block allocates only while its replies keep getting larger.
#include "sqli/SQLIRowBlock.h"

#include <algorithm>

#include "foundation/zomemory.h"

namespace {
constexpr std::size_t kFirstBlock = 8192;
constexpr std::size_t kFirstSpans = 64;

// Grows *block to hold at least `needed` elements of `size` bytes.
bool grow(void** block, std::size_t& capacity, std::size_t needed, std::size_t first, std::size_t size)
{
    if (needed <= capacity)
        return true;
    // Doubling starts from `first`, which must not be zero or the loop below would never end. With
    // nothing allocated, first 8192 and needed 20000, it tries 8192, 16384 and settles on 32768.
    std::size_t grown = std::max(capacity * 2, first);
    while (grown < needed)
        grown *= 2;
    if (reallocOrReport(block, grown * size) != 0)
        return false;
    // Updated only after the reallocation succeeded, so a failed call does not claim room that was
    // never obtained.
    capacity = grown;
    return true;
}
}  // namespace

SQLIRowBlock::~SQLIRowBlock() { release(); }

void SQLIRowBlock::clear()
{
    used_ = pendingOffset_ = 0;
    rowCount_ = next_ = 0;
    served_ = nullptr;
    servedLength_ = 0;
}

void SQLIRowBlock::release()
{
    clear();
    freeMemory(buffer_);
    freeMemory(spans_);
    freeMemory(columnSpans_);
    buffer_ = nullptr;
    spans_ = nullptr;
    columnSpans_ = nullptr;
    // Zero capacities make the next grow() allocate again instead of accepting the null buffers.
    capacity_ = spanCapacity_ = columnSpanCapacity_ = 0;
}

void SQLIRowBlock::beginRow(bool atStart)
{
    if (atStart)
        clear();
    // Drops the bytes of a row that was begun but never ended; ended rows lie before
    // pendingOffset_ and stay.
    used_ = pendingOffset_;
    pendingOffset_ = used_;
}

SQLIResult SQLIRowBlock::append(std::size_t count, std::uint8_t*& at)
{
    // Subtracting from the limit keeps a huge count from wrapping; pendingLength() never exceeds
    // kTupleLimit because this check admitted every byte.
    if (count > kTupleLimit - pendingLength() || used_ + count > kBlockLimit)
        return SQLI_PROTOCOL_ERROR;
    void* block = buffer_;
    if (!grow(&block, capacity_, used_ + count, kFirstBlock, 1))
        return SQLI_NO_MEMORY;
    // Growth may move the buffer, so an `at` from an earlier append must not be used after this
    // one.
    buffer_ = static_cast<std::uint8_t*>(block);
    at = buffer_ + used_;
    used_ += count;
    return SQLI_OK;
}

SQLIResult SQLIRowBlock::endRow()
{
    if (rowCount_ >= kRowLimit)
        return SQLI_PROTOCOL_ERROR;
    void* block = spans_;
    if (!grow(&block, spanCapacity_, rowCount_ + 1, kFirstSpans, sizeof(Span)))
        return SQLI_NO_MEMORY;
    spans_ = static_cast<Span*>(block);
    // Offsets, unlike pointers, survive a move of the buffer: rows of 10 and 6 bytes become {0,
    // 10} and {10, 6}.
    spans_[rowCount_++] = Span{pendingOffset_, used_ - pendingOffset_};
    pendingOffset_ = used_;
    return SQLI_OK;
}

SQLIColumnSpan* SQLIRowBlock::growColumnSpans(std::size_t count)
{
    void* block = columnSpans_;
    // Zero columns still ask for one element, since a null result means out of memory.
    if (!grow(&block, columnSpanCapacity_, count == 0 ? 1 : count, 1, sizeof(SQLIColumnSpan)))
        return nullptr;
    columnSpans_ = static_cast<SQLIColumnSpan*>(block);
    return columnSpans_;
}
