// foundation/zotextconv.h
//
// The process's ANSI code page and the conversions between narrow text and UTF-16. The ANSI code
// page is UTF-8 unless another is selected; the byte classes of a code page (lead and trail bytes,
// white space, letters, upper and lower case) are built once from ICU's converter data and never
// from the C locale. Bytes below 0x80 always keep their ASCII classes, and case folding never maps
// a byte of one half onto the other, so ASCII syntax means the same in every code page. A
// connection's own code page is a code-page mode of its own, so it never changes the ANSI code
// page other connections read their text in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/zoencoding.h"

struct ZoByteClasses {
    enum : std::uint8_t {
        kLead = 1,
        kSpace = 2,
        kAlpha = 4,
        kDigit = 8
    };

    const char* name;  // the code page as selected ("UTF-8" by default)
    bool utf8;  // characters are UTF-8 sequences
    bool doubleByte;  // lead bytes start two-byte characters
    std::uint8_t flags[256];
    unsigned char upper[256];  // single-byte characters; every other byte maps to itself
    unsigned char lower[256];
    unsigned char spacePair[2];  // the double-byte ideographic space; 0 0 when there is none
    const std::uint64_t (*trails)[4];  // valid second bytes per lead byte; null without lead bytes

    bool isTrail(unsigned char lead, unsigned char trail) const
    {
        return trails && (trails[lead][trail >> 6] >> (trail & 63) & 1);
    }
};

// The classes of a narrow text in a mode: UTF-8 for mode Utf8, a code-page mode's own, the ANSI
// code page's otherwise.
const ZoByteClasses& byteClasses(ZoTextEncoding mode) noexcept;

// False when the text is not valid in the encoding; `out` then holds what could be read. ANSI
// text loses a character cut off at its end; a character the code page cannot map becomes the
// substitution character.
bool narrowToUtf16(std::string_view text, ZoTextEncoding encoding, std::u16string& out);
bool utf16ToNarrow(std::u16string_view text, ZoTextEncoding encoding, std::string& out);

// The name of the ANSI code page as it was selected ("UTF-8" by default).
const char* ansiCodePageName() noexcept;
// Selects the ANSI code page by its ICU converter name ("windows-1252", "cp932"); nullptr
// restores UTF-8. The choice is process-wide. False, with the code page unchanged, when ICU has
// no such converter, or it has characters of more than two bytes (other than UTF-8), or it does
// not keep printable ASCII (EBCDIC).
bool selectAnsiCodePage(const char* icuName) noexcept;
// The mode of narrow text in the code page named by its ICU converter name, whatever the ANSI
// code page is and becomes: Utf8 for UTF-8, else a code-page mode. False under the same
// conditions as selectAnsiCodePage (and when too many code pages are in use).
bool codePageEncoding(const char* icuName, ZoTextEncoding& mode) noexcept;
// The same for tests that force a code page.
inline bool setAnsiCodePageForTesting(const char* icuName) noexcept { return selectAnsiCodePage(icuName); }
