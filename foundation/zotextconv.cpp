// foundation/zotextconv.cpp
#include "foundation/zotextconv.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace {
std::atomic<const char*> forcedCodePage{nullptr};

bool utf8ToUtf16Strict(std::string_view text, std::u16string& out)
{
    out.clear();
    if (text.size() > INT32_MAX / 2)
        return false;
    out.resize(text.size());
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        out.clear();
        return false;
    }
    out.resize(static_cast<std::size_t>(length));
    return true;
}

bool utf16ToUtf8Strict(std::u16string_view text, std::string& out)
{
    out.clear();
    if (text.size() > INT32_MAX / 3)
        return false;
    out.resize(text.size() * 3);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        out.clear();
        return false;
    }
    out.resize(static_cast<std::size_t>(length));
    return true;
}

// One converter per thread for the ANSI code page: an ICU converter serves one thread at a time.
struct AnsiConverter {
    UConverter* converter = nullptr;
    const char* name = nullptr;
    ~AnsiConverter()
    {
        if (converter)
            ucnv_close(converter);
    }
    UConverter* get()
    {
        const char* wanted = ansiCodePageName();
        if (converter && name == wanted)
            return converter;
        if (converter)
            ucnv_close(converter);
        UErrorCode status = U_ZERO_ERROR;
        converter = ucnv_open(wanted, &status);
        name = U_SUCCESS(status) ? wanted : nullptr;
        if (U_FAILURE(status))
            converter = nullptr;
        return converter;
    }
};
thread_local AnsiConverter ansiConverter;
}  // namespace

const char* ansiCodePageName() noexcept
{
    const char* forced = forcedCodePage.load(std::memory_order_acquire);
    return forced ? forced : "UTF-8";
}

void setAnsiCodePageForTesting(const char* icuName) noexcept
{
    forcedCodePage.store(icuName, std::memory_order_release);
}

bool narrowToUtf16(std::string_view text, ZoTextEncoding encoding, std::u16string& out)
{
    if (encoding == ZoTextEncoding::Utf8)
        return utf8ToUtf16Strict(text, out);
    out.clear();
    UConverter* converter = ansiConverter.get();
    if (!converter || text.size() > INT32_MAX / 2)
        return false;
    out.resize(text.size() + 1);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(converter);
    int32_t length = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                   static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        out.clear();
        return false;
    }
    out.resize(static_cast<std::size_t>(length));
    return true;
}

bool utf16ToNarrow(std::u16string_view text, ZoTextEncoding encoding, std::string& out)
{
    if (encoding == ZoTextEncoding::Utf8)
        return utf16ToUtf8Strict(text, out);
    out.clear();
    UConverter* converter = ansiConverter.get();
    if (!converter || text.size() > INT32_MAX / 4)
        return false;
    out.resize(text.size() * 4 + 1);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(converter);
    int32_t length = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                     static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        out.clear();
        return false;
    }
    out.resize(static_cast<std::size_t>(length));
    return true;
}
