// framework/basereencode.h
//
// Text re-encoding between the application's side and the connection's internal narrow text. An
// application hands over and expects text in its narrow code page, in UTF-16 (SQLWCHAR) or in
// UTF-8; the connection keeps its own text in its internal encoding. reencodeText serves inputs
// and intermediate values and can allocate its output; reencodeTextOut writes into an
// application's buffer. Every cut ends on a whole character, is terminated and is reported
// (01004). Code pages are converted by a CharConverterSet; text that needs no conversion is
// copied, and nothing is allocated while the text fits the buffer given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/zoencoding.h"
#include "foundation/zomemory.h"
#include "framework/base.h"

class CharConverterSet;

// The encodings of one conversion, copied per call: the connection's narrow text, the
// application's wide text (Utf16, or Utf8 when the application asked for UTF-8), and whether the
// call runs nested inside a Unicode twin.
struct AppEncoding {
    ZoTextEncoding internal = ZoTextEncoding::Utf8;
    ZoTextEncoding application = ZoTextEncoding::Utf16;
    bool nested = false;
};

// What is converted: the kinds of the two sides (wide: VK_WCHAR, else VK_CHAR) and the
// direction. Going to the internal side the source is the application's wide text or its narrow
// code page; coming from it, the target is one of the two. `swap`: the UTF-16 side has the other
// byte order. `countUnits`: a UTF-16 output length counts units, not bytes.
struct ReencodeSides {
    bool sourceWide = false;
    bool targetWide = false;
    AppEncoding encoding;
    bool toInternal = false;
    bool countUnits = false;
    bool swap = false;
};

// Where a re-encoded text goes. With `data` null, reencodeText allocates a buffer that holds the
// whole text and its terminator into `owned` (and points `data` at it).
struct ReencodeBuffer {
    void* data = nullptr;
    std::size_t capacity = 0;  // bytes
    ZoBlock<char> owned;
    // reencodeText: the output written, without the terminator; reencodeTextOut: the length the
    // whole text takes. Bytes, or units for UTF-16 with `countUnits`.
    std::size_t length = 0;
    bool cut = false;
};

// `length` in bytes, or SQL_NTS (measured in units for UTF-16 text); `sourceOffset` bytes are
// skipped. `codePage` is the connection's MIB, the code page of the application's narrow text
// and of internal text that is not UTF-8. 0, or 1 after the diagnostic: 07006 for a pair of kinds
// that cannot be converted, HY000 for a converter failure or a cut of a buffer allocated here,
// HY001 for memory; warnings 01004 (cut) and 01000 (substituted, by the converter's policy).
int reencodeText(const ReencodeSides& sides, const void* text, SQLLEN length, std::size_t sourceOffset,
                 ReencodeBuffer& out, CharConverterSet& converter, std::int32_t codePage) noexcept;
// Into a caller's buffer (`out.data` may be null only with a capacity of 0, to learn the length).
int reencodeTextOut(const ReencodeSides& sides, const void* text, SQLLEN length, ReencodeBuffer& out,
                    CharConverterSet& converter, std::int32_t codePage) noexcept;
