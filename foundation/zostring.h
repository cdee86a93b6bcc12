// foundation/zostring.h
//
// Narrow strings: ZoSubString, a view of bytes owned by somebody else; ZoString, a view that owns
// a growable buffer (or wraps a foreign one that it must not grow); ZoParamString, a template
// with number markers. All carry the encoding mode of their text and step by whole characters
// (foundation/zotext.h); the editing cursor over a ZoString is foundation/zoreplace.h.
// Operations that return int give 0 for success and 1 after the diagnostic was posted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/zoencoding.h"
#include "foundation/zoobject.h"

class ZoSubString : public ZoObject {
public:
    ZoSubString() = default;
    explicit ZoSubString(ZoTextEncoding mode) : mode_(mode) {}
    explicit ZoSubString(std::string_view text, ZoTextEncoding mode = ZoTextEncoding::Ansi)
        : text_(text.data()), length_(text.size()), mode_(mode)
    {
    }

    void set(std::string_view text, ZoTextEncoding mode)
    {
        text_ = text.data();
        length_ = text.size();
        mode_ = mode;
    }
    std::string_view view() const { return {text_, length_}; }
    const char* text() const { return text_; }
    std::size_t length() const { return length_; }
    bool empty() const { return length_ == 0; }
    ZoTextEncoding mode() const { return mode_; }

    // Offsets of the first match at or after `from`; length() when there is none.
    std::size_t findChar(char byte, std::size_t from = 0) const;
    std::size_t findText(std::string_view pattern, std::size_t from = 0) const;
    bool containsChar(char byte) const { return findChar(byte) != length_; }
    // Character starts equal to the byte, up to the length or a NUL.
    std::size_t countChar(char byte) const;
    // The sum of the first five bytes at most, upper-cased: equal for views that differ in case.
    std::uint32_t hash() const;
    bool equals(std::string_view text) const { return view() == text; }
    bool equalsNoCase(std::string_view text) const { return compareNoCase(text) == 0; }
    int compareNoCase(std::string_view text) const;
    // Ordering of views: compareNoCase.
    int compare(const ZoObject& other) const override;

protected:
    const char* text_ = nullptr;
    std::size_t length_ = 0;
    ZoTextEncoding mode_ = ZoTextEncoding::Ansi;
};

class ZoString : public ZoSubString {
public:
    ZoString() = default;
    explicit ZoString(ZoTextEncoding mode) : ZoSubString(mode) {}
    ~ZoString() override;
    ZoString(const ZoString&) = delete;
    ZoString& operator=(const ZoString&) = delete;

    // Frees an owned buffer; no buffer, length and capacity 0.
    void clear() noexcept;
    // A new owned buffer with the text and a NUL (the text may lie in this string's buffer).
    int assign(std::string_view text, ZoTextEncoding mode = ZoTextEncoding::Ansi) noexcept;
    int assign(const ZoSubString& text) noexcept { return assign(text.view(), text.mode()); }
    // An empty string with room for size bytes and a NUL.
    int allocate(std::size_t size, ZoTextEncoding mode) noexcept;
    // Edits a foreign buffer of `capacity` bytes in place; growing beyond it posts kMsgBufferNotOwned.
    void wrap(char* buffer, std::size_t length, std::size_t capacity, ZoTextEncoding mode) noexcept;
    // Room for at least n bytes; kMsgBufferNotOwned when that means growing a buffer the string does not own.
    int reserve(std::size_t n) noexcept;

    // Every change below leaves a NUL after the text while the buffer has room for it.
    int appendChar(char byte) noexcept;
    int append(std::string_view text) noexcept;
    int appendUnsigned(std::uint32_t value) noexcept;
    // The text quoted as quoteInto does (foundation/zotext.h).
    int appendQuoted(std::string_view text, char quote) noexcept;
    int replace(std::size_t pos, std::size_t oldLength, std::string_view text) noexcept;
    // Replaces the part that a view into this string's buffer covers.
    int replace(const ZoSubString& part, std::string_view text) noexcept;
    // Every occurrence at a character start, scanning on after each inserted text.
    int replaceAll(std::string_view pattern, std::string_view replacement) noexcept;
    // The string becomes its quoted form; unquote undoes it (unquoteText of foundation/zotext.h).
    int quote(char quote) noexcept;
    void unquote() noexcept;
    // Appends the body of this quoted literal (its first byte is the quote) up to the closing
    // quote; a doubled quote becomes one. The bytes appended before a failure stay.
    int unquoteInto(ZoString& target) const noexcept;
    using ZoSubString::equals;
    bool equals(const ZoString& other) const noexcept { return view() == other.view(); }

    // For filling the buffer directly: the length becomes n (at most the capacity) and a NUL follows.
    char* data() noexcept { return const_cast<char*>(text_); }
    void setLength(std::size_t n) noexcept;
    const char* c_str() const noexcept { return text_ ? text_ : ""; }
    std::size_t capacity() const noexcept { return capacity_; }
    bool ownsBuffer() const noexcept { return owns_; }

private:
    friend class ZoReplaceString;
    using ZoSubString::set;
    int grow(std::size_t needed) noexcept;
    int growBy(std::size_t extra) noexcept;
    int adopt(char* buffer, std::size_t length, std::size_t capacity) noexcept;
    void terminate() noexcept;

    std::size_t capacity_ = 0;
    bool owns_ = true;
};

// The parameter counter and failure flag of a message template (narrow or wide).
class ZoTemplateState {
public:
    bool failed() const noexcept { return flags_ & 1; }
    std::uint16_t nextParameter() noexcept { return ++counter_; }
    int restart(int result) noexcept  // the template was set again
    {
        counter_ = 0;
        return record(result);
    }
    // Success clears the failure flag, failure sets it.
    int record(int result) noexcept
    {
        flags_ = result ? (flags_ | 1u) : (flags_ & ~1u);
        return result;
    }

private:
    std::uint16_t counter_ = 0;
    std::uint32_t flags_ = 0;
};

class ZoParamString : public ZoString {
public:
    using ZoString::ZoString;
    int setTemplate(std::string_view text, ZoTextEncoding mode) noexcept;
    // Fills every copy of the next number marker.
    int substituteUnsigned(std::uint32_t value) noexcept;
    bool failed() const noexcept { return state_.failed(); }

private:
    ZoTemplateState state_;
};
