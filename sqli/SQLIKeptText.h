// sqli/SQLIKeptText.h
//
// A login value the session keeps (host, user, password, ...): an owned, NUL-terminated copy
// made through the nothrow allocator, or nothing. Clearing overwrites the bytes before they are
// freed, so a forgotten password does not linger in freed memory.
#pragma once

#include <cstddef>
#include <string_view>

class SQLIKeptText {
public:
    SQLIKeptText() = default;
    ~SQLIKeptText() { clear(); }
    SQLIKeptText(const SQLIKeptText&) = delete;
    SQLIKeptText& operator=(const SQLIKeptText&) = delete;

    // False after the out-of-memory report; the previous value is gone either way.
    bool assign(std::string_view text) noexcept;
    void clear() noexcept;

    bool isSet() const { return text_ != nullptr; }
    bool empty() const { return length_ == 0; }
    std::string_view view() const { return {text_ ? text_ : "", length_}; }
    // Never null: "" when nothing is kept.
    const char* c_str() const { return text_ ? text_ : ""; }

private:
    char* text_ = nullptr;
    std::size_t length_ = 0;
};
