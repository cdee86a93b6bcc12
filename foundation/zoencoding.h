// foundation/zoencoding.h
//
// The encoding mode of a narrow or wide text. Functions on narrow text treat Utf8 as UTF-8, a
// code-page mode (codePageEncoding in zotextconv.h) as that code page, and every other mode as
// the process's ANSI code page.
#pragma once

enum class ZoTextEncoding : int {
    Ansi = 1,  // the ANSI code page (double-byte characters by its lead bytes)
    Utf16 = 2,
    Utf8 = 3,
};

// Modes from here on name one code page each, whatever the ANSI code page is: a connection's
// own application code page.
inline constexpr int kZoFirstCodePageMode = 16;
inline constexpr int kZoCodePageModes = 16;

constexpr bool isCodePageMode(ZoTextEncoding mode)
{
    return static_cast<int>(mode) >= kZoFirstCodePageMode &&
        static_cast<int>(mode) < kZoFirstCodePageMode + kZoCodePageModes;
}

// The mode narrow text of `mode` is in: UTF-8 and a code-page mode stay, anything else is the
// ANSI code page.
constexpr ZoTextEncoding narrowModeOf(ZoTextEncoding mode)
{
    return mode == ZoTextEncoding::Utf8 || isCodePageMode(mode) ? mode : ZoTextEncoding::Ansi;
}
