// foundation/zoencoding.h
//
// The encoding mode of a narrow or wide text. Functions on narrow text treat every mode other
// than Utf8 as the process's ANSI code page.
#pragma once

enum class ZoTextEncoding : int {
    Ansi = 1,  // the ANSI code page (double-byte characters by its lead bytes)
    Utf16 = 2,
    Utf8 = 3,
};
