// foundation/zotext.h
//
// The text functions of the encoding modes. Narrow text is counted (a string_view) and every mode
// other than Utf8 is the ANSI code page (foundation/zotextconv.h). Everything steps by whole
// characters: a multi-byte character is taken only when all its bytes lie inside the text and its
// trail bytes are valid; otherwise its first byte is a character of its own. So a quote, a
// delimiter or a NUL is never swallowed as a trail byte, and nothing reads past the counted end.
// Results are byte offsets (units for UTF-16); kZoNotFound when nothing is found.
#pragma once

#include <cstddef>
#include <string_view>

#include "foundation/zoencoding.h"

constexpr std::size_t kZoNotFound = std::string_view::npos;
// The mode of findTextBothCases in which every byte is a character.
constexpr auto kZoEveryByte = static_cast<ZoTextEncoding>(4);

// ---- Stepping
// Bytes of the character at the offset, 0 at or past the end.
std::size_t charLength(std::string_view text, std::size_t at, ZoTextEncoding mode) noexcept;
std::size_t nextCharOffset(std::string_view text, std::size_t at, ZoTextEncoding mode) noexcept;
// The start of the character before the offset; 0 at the start.
std::size_t prevCharOffset(std::string_view text, std::size_t at, ZoTextEncoding mode) noexcept;
std::size_t lastCharOffset(std::string_view text, ZoTextEncoding mode) noexcept;
bool sameChar(std::string_view a, std::size_t atA, std::string_view b, std::size_t atB, ZoTextEncoding mode) noexcept;
// Characters of the text; in mode Utf16 the bytes hold UTF-16 units and their number is counted.
std::size_t charCount(std::string_view text, ZoTextEncoding mode) noexcept;
// The length without a multi-byte character that the end of the text cuts off.
std::size_t completeLength(std::string_view text, ZoTextEncoding mode) noexcept;
// The ANSI code page's double-byte lead test, whatever the mode of the text at hand.
bool isLeadByte(unsigned char byte) noexcept;
// True when every character of the mode is one byte (a single-byte ANSI code page).
bool stepsByByte(ZoTextEncoding mode) noexcept;
// The offset after the UTF-16 character at the offset (a surrogate pair is one character).
std::size_t nextCharW(std::u16string_view text, std::size_t at) noexcept;

// ---- Character classes and case
bool isSpaceAt(std::string_view text, std::size_t at, ZoTextEncoding mode) noexcept;
bool isSpaceCharW(std::u16string_view text, std::size_t at) noexcept;
// The offset of the first character that is not white space (the length when all are).
std::size_t skipSpaces(std::string_view text, ZoTextEncoding mode) noexcept;
// Letters of the code page; any character of more than one byte counts as a letter.
bool isLetterAt(std::string_view text, std::size_t at, ZoTextEncoding mode) noexcept;
bool isLetterOrDigitAt(std::string_view text, std::size_t at, ZoTextEncoding mode) noexcept;
unsigned char toUpperAscii(unsigned char byte) noexcept;
// Fold single-byte characters in place; multi-byte characters stay as they are.
void upperCaseText(char* text, std::size_t length, ZoTextEncoding mode) noexcept;
void lowerCaseText(char* text, std::size_t length, ZoTextEncoding mode) noexcept;

// ---- Copies
// Copies at most size - 1 bytes and a NUL (size at least 1); returns the bytes copied.
std::size_t copyTextBounded(char* target, std::size_t size, std::string_view text) noexcept;

// ---- Comparisons: -1, 0 or 1; on a common prefix the shorter text comes first
int compareCounted(std::string_view a, std::string_view b) noexcept;
int compareTextW(std::u16string_view a, std::u16string_view b) noexcept;
// Walks by the characters of `a`: multi-byte characters compare every byte exactly, single-byte
// ones compare after upper-casing through the code page.
int compareNoCase(std::string_view a, std::string_view b, ZoTextEncoding mode) noexcept;
bool equalCountedNoCase(std::string_view a, std::string_view b, ZoTextEncoding mode) noexcept;
// Code points (pairs combined) after ICU's simple upper-casing.
int compareCountedNoCaseW(std::u16string_view a, std::u16string_view b) noexcept;
bool equalTextNoCaseW(std::u16string_view a, std::u16string_view b) noexcept;
int compareCodePointOrderW(std::u16string_view a, std::u16string_view b) noexcept;

// ---- Searching: only character starts are candidates; `from` must be a character start
std::size_t findChar(std::string_view text, char byte, ZoTextEncoding mode, std::size_t from = 0) noexcept;
std::size_t findLastChar(std::string_view text, char byte, ZoTextEncoding mode) noexcept;
// Outside quoted sections only; a quote of 0 is none. A quote opens a section that only the
// same quote closes.
std::size_t findCharUnquoted(std::string_view text, char byte, char quote1, char quote2, char quote3,
                             ZoTextEncoding mode) noexcept;
std::size_t findText(std::string_view text, std::string_view pattern, ZoTextEncoding mode,
                     std::size_t from = 0) noexcept;
std::size_t findTextNoCase(std::string_view text, std::string_view pattern, ZoTextEncoding mode) noexcept;
// At the start of a single-byte character (any byte in kZoEveryByte), every byte equal to the
// byte of the upper-case or of the lower-case pattern at the same place.
std::size_t findTextBothCases(std::string_view text, std::string_view upper, std::string_view lower,
                              ZoTextEncoding mode) noexcept;

// ---- Trimming and quoting
// The end of the last character that is not white space; 0 when all is white space.
std::size_t trimmedLength(std::string_view text, ZoTextEncoding mode) noexcept;
std::size_t trimmedLengthW(std::u16string_view text) noexcept;
// The bytes quoteInto writes for the text.
std::size_t quotedSize(std::string_view text, ZoTextEncoding mode, char quote) noexcept;
// Writes the quote, the text with every quote byte that is not a trail byte written twice, and
// the quote; a character cut off by the end is dropped. No NUL; returns the bytes written. The
// target holds quotedSize bytes and does not overlap the text.
std::size_t quoteInto(char* target, std::string_view text, ZoTextEncoding mode, char quote) noexcept;
// Takes the first byte as the quote and writes the body between the first and the last byte: a
// quote is dropped and the byte after it kept, a character cut off at the end of the body is
// dropped; then a NUL. The target holds text.size() + 1 bytes and may be the text itself.
// Returns the bytes written before the NUL.
std::size_t unquoteText(char* target, std::string_view text, ZoTextEncoding mode) noexcept;
// When the text is quoted with every inner quote doubled, removes the outer quotes and undoubles
// the inner ones in place; returns the new length, or the old one with the text unchanged.
std::size_t unquoteInPlace(char* text, std::size_t length, char quote, ZoTextEncoding mode) noexcept;
