// foundation/ucnvconv.h
//
// Code-page conversion through ICU. A CharConverterSet belongs to one owner (a connection or a
// statement) and is used by one thread at a time; it opens ICU converters by IANA MIB (see
// ucnvmib.h) or by name, keeps them, and applies the owner's substitution policy to characters
// that do not convert, in both directions. Conversions post their warnings (01004 truncation,
// 01000 substitution) and errors (HY000) to the calling thread's diagnostics and return 0 or 1.
// Output is never cut inside a character. The application code page is in ucnvapp.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/zoobject.h"

struct UConverter;

// Result codes of a conversion, also the codes ICU errors map to.
enum ZoConversionResult : int {
    kConversionDone = 0,
    kConversionTruncated = 1,
    kConversionSubstituted = 2,
    kConversionFailed = 4,  // also a null or missing argument
    kConversionBadTable = 5,
    kConversionNoFile = 6,  // ICU has no converter of that name
};

// Counts of one conversion: output and input in bytes, or in UTF-16 units for UTF-16 text;
// `needed` is the output length the whole text takes, also when it did not fit.
struct ZoConversionCounts {
    std::size_t written = 0;
    std::size_t consumed = 0;
    std::size_t needed = 0;
};

class CharConverterSet : public ZoObject {
public:
    enum Policy : int {
        kSubstituteSilently = 0,
        kFail = 1,
        kSubstituteAndWarn = 2
    };

    CharConverterSet() noexcept;
    ~CharConverterSet() override;
    CharConverterSet(const CharConverterSet&) = delete;
    CharConverterSet& operator=(const CharConverterSet&) = delete;

    // Room for `capacity` converters in each cache; 0, or 1 after the out-of-memory report.
    // The set also works without it.
    int initCaches(std::size_t capacity) noexcept;
    // 0 substitute silently, 1 fail, any other value substitute and warn.
    void setPolicy(int policy) noexcept { policy_ = policy; }
    int policy() const noexcept { return policy_; }
    // ICU's fallback mappings, for every converter of the set.
    void setFallback(bool on) noexcept;
    bool fallback() const noexcept { return fallback_; }

    // The set's converter for a MIB (MIB 0 and MIBs without a row: the ANSI code page's) or for
    // an ICU name. 0, or 1 after the diagnostic (kMsgNoConverter when ICU has no such converter).
    int converterByMib(std::int32_t mib, UConverter** converter) noexcept;
    int converterByName(std::string_view name, UConverter** converter) noexcept;
    // The largest number of bytes one character takes in the code page; 0 when none opens.
    int maxCharSize(std::int32_t mib) noexcept;
    // Whether every byte below 0x80 is the ASCII character in the code page, both ways (so such
    // bytes may be widened or narrowed without a converter): 0, or 1 after the diagnostic.
    int keepsAscii(std::int32_t mib, bool& keeps) noexcept;

    // Narrow output is NUL-terminated when room is left after it. The ...ByChar and ...String
    // forms keep room for the terminator and always write it (they need a size of 1 or more).
    int codePageToUtf8(std::int32_t mib, const char* text, std::size_t length, char* out, std::size_t size,
                       ZoConversionCounts* counts = nullptr) noexcept;
    int codePageToUtf8ByChar(std::int32_t mib, const char* text, std::size_t length, char* out, std::size_t size,
                             ZoConversionCounts* counts = nullptr) noexcept;
    // Two zero bytes after the output when room is left.
    int codePageToCodePage(std::int32_t fromMib, std::int32_t toMib, const char* text, std::size_t length, char* out,
                           std::size_t size, ZoConversionCounts* counts = nullptr) noexcept;
    int utf8ToCodePage(std::int32_t mib, const char* text, std::size_t length, char* out, std::size_t size,
                       ZoConversionCounts* counts = nullptr) noexcept;
    int utf8ToCodePageByChar(std::int32_t mib, const char* text, std::size_t length, char* out, std::size_t size,
                             ZoConversionCounts* counts = nullptr) noexcept;
    // UTF-16 sides in units; `swapped` means the UTF-16 text has the other byte order.
    int utf16ToCodePage(std::int32_t mib, const char16_t* text, std::size_t units, bool swapped, char* out,
                        std::size_t size, ZoConversionCounts* counts = nullptr) noexcept;
    int utf16ToCodePageString(std::int32_t mib, const char16_t* text, std::size_t units, bool swapped, char* out,
                              std::size_t size, ZoConversionCounts* counts = nullptr) noexcept;
    int codePageToUtf16(std::int32_t mib, const char* text, std::size_t length, char16_t* out, std::size_t units,
                        bool swapped, ZoConversionCounts* counts = nullptr) noexcept;
    int codePageToUtf16String(std::int32_t mib, const char* text, std::size_t length, char16_t* out, std::size_t units,
                              bool swapped, ZoConversionCounts* counts = nullptr) noexcept;
    // The whole text into `out`; 0, or 1 after the diagnostic.
    int toUtf16(std::int32_t mib, std::string_view text, std::u16string& out) noexcept;

    struct State;

private:
    struct Side;
    int side(std::int32_t mib, Side& result) noexcept;
    int sides(std::int32_t fromMib, std::int32_t toMib, Side& from, Side& to) noexcept;
    int utf16Side(bool swapped, Side& result) noexcept;
    int open(std::int32_t mib, std::string_view name, bool byMib, UConverter** converter) noexcept;
    int pages(std::int32_t fromMib, std::int32_t toMib, const char* text, std::size_t length, char* out,
              std::size_t size, std::size_t terminator, bool alwaysTerminate, ZoConversionCounts* counts) noexcept;
    int fromUtf16(std::int32_t mib, const char16_t* text, std::size_t units, bool swapped, char* out, std::size_t size,
                  bool alwaysTerminate, ZoConversionCounts* counts) noexcept;
    int intoUtf16(std::int32_t mib, const char* text, std::size_t length, char16_t* out, std::size_t units,
                  bool swapped, bool alwaysTerminate, ZoConversionCounts* counts) noexcept;
    bool quickUtf8(const char* text, std::size_t length, char* out, std::size_t size, bool toUtf16,
                   bool alwaysTerminate, ZoConversionCounts* counts) noexcept;
    int run(const Side& from, const Side& to, const char* text, std::size_t length, char* out, std::size_t size,
            std::size_t terminator, bool alwaysTerminate, ZoConversionCounts* counts) noexcept;

    std::unique_ptr<State> state_;
    int policy_ = kSubstituteSilently;
    bool fallback_ = false;
    int lastResult_ = kConversionDone;
};

// ICU error code to result code, and the diagnostics of a result code: kMsgConversionTruncated
// (01004) and kMsgConversionSubstituted (01000) are warnings and answer 0; kMsgConversionFailed,
// kMsgConversionTablesDamaged and kMsgNoConverter are HY000 errors and answer 1.
int icuErrorToResult(int icuError) noexcept;
int postConversionResult(int result) noexcept;
// Opens a converter for a MIB outside any set (the caller closes it with closeConverter);
// 0, or 1 after the diagnostic.
int openConverterForMib(std::int32_t mib, UConverter** converter) noexcept;
void closeConverter(UConverter* converter) noexcept;
// Swaps the two bytes of each unit; target and source may be the same.
void swapUtf16Bytes(char16_t* target, const char16_t* source, std::size_t units) noexcept;
