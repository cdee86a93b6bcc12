// framework/basestring.h
//
// BaseOutString: an application's output buffer for one text, with the ODBC rules every
// operation applies alike. The text is terminated whenever the buffer has room for a
// terminator, cut only at a character start (never inside a UTF-8 sequence, a double-byte
// character or a surrogate pair), a cut posts the truncation warning (01004), and the length
// target always receives the length of the whole text, so the application can size a second
// call. The length target is 16, 32 or 64 bits wide, as the ODBC function declares it.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "foundation/zoencoding.h"
#include "framework/base.h"

class BaseOutString {
public:
    BaseOutString(SQLPOINTER buffer, SQLLEN bufferLength, SQLSMALLINT* length)
        : buffer_(buffer), bufferLength_(bufferLength), length16_(length) {}
    BaseOutString(SQLPOINTER buffer, SQLLEN bufferLength, SQLINTEGER* length)
        : buffer_(buffer), bufferLength_(bufferLength), length32_(length) {}
    BaseOutString(SQLPOINTER buffer, SQLLEN bufferLength, SQLLEN* length)
        : buffer_(buffer), bufferLength_(bufferLength), length64_(length) {}

    // Narrow text in its encoding; the length counts bytes.
    void setText(std::string_view text, ZoTextEncoding encoding);
    // UTF-16 text; the length counts bytes, or UTF-16 units when `lengthInUnits` is set (the
    // buffer length then counts units too).
    void setTextW(std::u16string_view text, bool lengthInUnits = false);

    bool wasCut() const { return cut_; }

private:
    void setLength(SQLLEN length);

    SQLPOINTER buffer_;
    SQLLEN bufferLength_;
    SQLSMALLINT* length16_ = nullptr;
    SQLINTEGER* length32_ = nullptr;
    SQLLEN* length64_ = nullptr;
    bool cut_ = false;
};

inline bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// A 32-bit attribute value is written as exactly 4 bytes, a pointer as a whole pointer, so a
// buffer sized for the attribute never receives more than its size.
void writeUInteger(SQLPOINTER value, std::uint32_t number, SQLINTEGER* length);
void writePointer(SQLPOINTER value, SQLPOINTER pointer, SQLINTEGER* length);

// Conversions for the Unicode entry points; a text that does not convert posts 2737 and gives 1.
int convertToUtf16(std::string_view text, ZoTextEncoding encoding, std::u16string& out);
int convertFromUtf16(std::u16string_view text, ZoTextEncoding encoding, std::string& out);

// Drops the truncation warning that a call into too small a scratch buffer left as the newest
// record of the calling thread's diagnostics.
void discardTruncationWarning();

// Runs a narrow operation that writes a text into (buffer, buffer length, full length) until the
// whole text fits, and gives the text. A result other than success ends it unchanged.
template <class Length, class NarrowCall>
SQLRETURN fetchWholeText(std::string& text, NarrowCall&& narrowCall)
{
    constexpr Length kScratch = 256;
    text.assign(kScratch, '\0');
    Length length = 0;
    SQLRETURN rc = narrowCall(text.data(), kScratch, &length);
    if (!succeeded(rc))
        return rc;
    if (length >= kScratch && length < std::numeric_limits<Length>::max()) {
        discardTruncationWarning();
        const Length size = static_cast<Length>(length + 1);
        text.assign(static_cast<std::size_t>(size), '\0');
        rc = narrowCall(text.data(), size, &length);
        if (!succeeded(rc))
            return rc;
    }
    text.resize(std::strlen(text.c_str()));
    return rc;
}

// The same for a text the caller hands on as UTF-16: a text that does not convert gives
// SQL_ERROR with 2737 posted.
template <class Length, class NarrowCall>
SQLRETURN fetchWholeTextW(std::u16string& wide, ZoTextEncoding encoding, NarrowCall&& narrowCall)
{
    std::string narrow;
    SQLRETURN rc = fetchWholeText<Length>(narrow, narrowCall);
    if (succeeded(rc) && convertToUtf16(narrow, encoding, wide) != 0)
        return SQL_ERROR;
    return rc;
}
