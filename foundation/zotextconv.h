// foundation/zotextconv.h
//
// Conversions between narrow text in an encoding mode and UTF-16. Mode Utf8 is strict UTF-8;
// every other mode is the process's ANSI code page (UTF-8 unless the application code page names
// another). Nothing here depends on the C locale.
#pragma once

#include <string>
#include <string_view>

#include "foundation/zoencoding.h"

// False when the text is not valid in the encoding; `out` then holds what could be read.
bool narrowToUtf16(std::string_view text, ZoTextEncoding encoding, std::u16string& out);
bool utf16ToNarrow(std::u16string_view text, ZoTextEncoding encoding, std::string& out);

// The ICU name of the ANSI code page ("UTF-8" by default).
const char* ansiCodePageName() noexcept;
// Tests force another code page (e.g. "windows-1252", "cp932"); nullptr restores UTF-8.
void setAnsiCodePageForTesting(const char* icuName) noexcept;
