// sqli/SQLIRowBlock.h
//
// The rows of one fetch reply, kept for the fetches that follow it: the tuples stored one after
// another in a buffer that is reused from reply to reply and grows only when a reply needs more,
// with each row's offset and length. Rows are appended as they are read from the reply; no row,
// count or total may pass the limits below, so a server cannot make the client hold more than
// they allow. The row served last stays readable, with the spans of its columns, until the block
// is cleared. Used by SQLICMDStatement only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sqli/SQLIValueTuple.h"
#include "sqli/UxSQLI.h"

class SQLIRowBlock {
public:
    static constexpr std::size_t kRowLimit = 65536;
    static constexpr std::size_t kTupleLimit = std::size_t{16} << 20;
    static constexpr std::size_t kBlockLimit = std::size_t{64} << 20;

    SQLIRowBlock() = default;
    ~SQLIRowBlock();
    SQLIRowBlock(const SQLIRowBlock&) = delete;
    SQLIRowBlock& operator=(const SQLIRowBlock&) = delete;

    // Forgets the rows; the buffers stay for the next reply.
    void clear();
    // Frees the buffers too.
    void release();

    // A new row after the ones held, or at the start in place of them.
    void beginRow(bool atStart);
    // Room for `count` more bytes of the row being read: SQLI_OK with `at` set, SQLI_NO_MEMORY
    // (reported), or SQLI_PROTOCOL_ERROR when the row or the block would pass its limit.
    SQLIResult append(std::size_t count, std::uint8_t*& at);
    // The row being read, as far as it has been appended.
    const std::uint8_t* pendingRow() const { return buffer_ + pendingOffset_; }
    std::size_t pendingLength() const { return used_ - pendingOffset_; }
    SQLIResult endRow();

    std::size_t rows() const { return rowCount_; }
    bool hasNext() const { return next_ < rowCount_; }
    // Steps to the next row; its bytes and length.
    void takeNext(const std::uint8_t*& row, std::size_t& length)
    {
        const Span& span = spans_[next_++];
        row = served_ = buffer_ + span.offset;
        length = servedLength_ = span.length;
    }
    // The row takeNext gave last (null once the block is cleared) and its length.
    const std::uint8_t* servedRow() const { return served_; }
    std::size_t servedLength() const { return servedLength_; }
    // Room for the spans of the served row's `count` columns, kept from row to row: null
    // (reported) when there is no memory for it.
    SQLIColumnSpan* columnSpans(std::size_t count)
    {
        return count <= columnSpanCapacity_ && columnSpans_ ? columnSpans_ : growColumnSpans(count);
    }

private:
    SQLIColumnSpan* growColumnSpans(std::size_t count);
    struct Span {
        std::size_t offset, length;
    };

    std::uint8_t* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    std::size_t pendingOffset_ = 0;
    Span* spans_ = nullptr;
    std::size_t spanCapacity_ = 0;
    std::size_t rowCount_ = 0;
    std::size_t next_ = 0;
    const std::uint8_t* served_ = nullptr;
    std::size_t servedLength_ = 0;
    SQLIColumnSpan* columnSpans_ = nullptr;
    std::size_t columnSpanCapacity_ = 0;
};
