// framework/basewide.h
//
// What the Unicode twins share: the conversions between the connection's narrow text and
// UTF-16, a wide text argument made narrow for the narrow operation, and the call of a narrow
// operation into scratch buffers until its whole text answer is known. A text that does not
// convert posts kMsgConversionFailed and fails the call.
#pragma once

#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "foundation/zoencoding.h"
#include "framework/basestring.h"

// Conversions for the Unicode entry points: 0, or 1 after kMsgConversionFailed.
int convertToUtf16(std::string_view text, ZoTextEncoding encoding, std::u16string& out);
int convertFromUtf16(std::u16string_view text, ZoTextEncoding encoding, std::string& out);

// A wide text argument (its length in UTF-16 units, or SQL_NTS) in the narrow encoding, for the
// narrow operation. A null text stays null with length 0. The copy is wiped when it goes: the
// connect twins pass passwords and connection strings through it.
class BaseWideArgument {
public:
    BaseWideArgument() = default;
    BaseWideArgument(const BaseWideArgument&) = delete;
    BaseWideArgument& operator=(const BaseWideArgument&) = delete;
    ~BaseWideArgument();

    // 0, or 1 after the diagnostic: HY090 for a negative length other than SQL_NTS (it would be
    // read as a huge count of units), kMsgConversionFailed for a text that does not convert.
    int convert(const SQLWCHAR* text, SQLLEN units, ZoTextEncoding encoding);
    SQLCHAR* text() { return null_ ? nullptr : reinterpret_cast<SQLCHAR*>(narrow_.data()); }
    // The byte length for a 16-bit length: SQL_NTS for a text longer than an SQLSMALLINT counts,
    // which is NUL-terminated.
    SQLSMALLINT length16() const;
    SQLINTEGER length32() const;

private:
    std::string narrow_;
    bool null_ = true;
};

// A narrow buffer the twin hands to a narrow operation that cannot be called twice (a connect):
// as large as its 16-bit buffer length allows, so its whole answer fits. Wiped when it goes.
struct BaseNarrowOutput {
    BaseNarrowOutput() : text(std::numeric_limits<SQLSMALLINT>::max(), '\0') {}
    BaseNarrowOutput(const BaseNarrowOutput&) = delete;
    BaseNarrowOutput& operator=(const BaseNarrowOutput&) = delete;
    ~BaseNarrowOutput();
    SQLCHAR* data() { return reinterpret_cast<SQLCHAR*>(text.data()); }
    SQLSMALLINT size() const { return static_cast<SQLSMALLINT>(text.size()); }
    // The text up to its NUL, in UTF-16, into `out`: 0, or 1 after kMsgConversionFailed.
    int toUtf16(ZoTextEncoding encoding, std::u16string& out) const;

    std::string text;
    SQLSMALLINT length = 0;
};

// Zeroes a wide text that held a secret.
void wipeWide(std::u16string& text) noexcept;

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

// The same for a text the caller hands on as UTF-16.
template <class Length, class NarrowCall>
SQLRETURN fetchWholeTextW(std::u16string& wide, ZoTextEncoding encoding, NarrowCall&& narrowCall)
{
    std::string narrow;
    SQLRETURN rc = fetchWholeText<Length>(narrow, narrowCall);
    if (succeeded(rc) && convertToUtf16(narrow, encoding, wide) != 0)
        return SQL_ERROR;
    return rc;
}
