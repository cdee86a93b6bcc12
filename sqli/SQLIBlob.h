// sqli/SQLIBlob.h
//
// Large values outside the tuples. BYTE and TEXT contents are asked for with the row's 56-byte
// descriptor and arrive in pieces; BLOB and CLOB (smart large objects) are reached through server
// routines (open, close, create, release) and read and written with LOB_DATA exchanges. A read
// hands its pieces to a sink as they come, so the caller decides whether a value is kept whole,
// copied into a fixed buffer, or only counted: nothing here holds a value of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Where the pieces of a large value go.
class SQLILobSink {
public:
    virtual ~SQLILobSink() = default;
    // The next `n` bytes of the value: answers how many of them to keep at `at` (the rest is
    // read and dropped).
    virtual std::size_t room(std::size_t n, std::uint8_t*& at) = 0;
};

// A buffer of fixed size: pieces are copied while they fit, a piece that does not fit gives the
// part that does, and later pieces are dropped.
class SQLIFixedSink : public SQLILobSink {
public:
    SQLIFixedSink(void* buffer, std::size_t size) : buffer_(static_cast<std::uint8_t*>(buffer)), size_(size) {}
    std::size_t room(std::size_t n, std::uint8_t*& at) override;
    std::size_t copied() const { return copied_; }

private:
    std::uint8_t* buffer_;
    std::size_t size_;
    std::size_t copied_ = 0;
};

// The whole value, in a text that grows as the pieces come (emptied first). An allocation that
// fails drops the rest and is told by failed().
class SQLIGrowingSink : public SQLILobSink {
public:
    explicit SQLIGrowingSink(std::string& target) : target_(target) { target_.clear(); }
    std::size_t room(std::size_t n, std::uint8_t*& at) override;
    bool failed() const { return failed_; }

private:
    std::string& target_;
    bool failed_ = false;
};

// The driver's record of a smart-large-object read: the open descriptor, the total the last
// read announced and the bytes of it read so far.
struct SQLISmartLobRead {
    std::int32_t descriptor = 0;
    std::uint32_t total = 0;
    std::uint32_t readSoFar = 0;
};

inline constexpr std::size_t kSQLISmartLobSpecSize = 596;
// The creation specification sent with ifx_lo_create.
const std::uint8_t* sqliSmartLobSpec();
