// framework/basewide.h
//
// What the Unicode twins share: the conversions between the connection's narrow text and
// UTF-16, and the call of a narrow operation into scratch buffers until its whole text answer
// is known. A text that does not convert posts kMsgConversionFailed and fails the call.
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
