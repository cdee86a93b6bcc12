// foundation/ucnvint.h
//
// Helpers shared by the code-page files only; never included from outside them. ICU's types
// may appear here because every includer is a code-page source.
#pragma once

#include <unicode/ucnv.h>

#include <cstdint>
#include <string_view>

class ZoError;

// Posts a conversion diagnostic with the kind's SQLSTATE set on the record.
ZoError* postConversionDiagnostic(std::uint32_t messageId, std::uint16_t kind, bool warning);
// kMsgNoConverter with the MIB's decimal text, or the name when one is given, after the message.
void postNoConverter(std::int32_t mib, std::string_view name);
// The converter name for a MIB: its row, or for MIB 0 and MIBs without one the ANSI code page.
const char* converterNameOrAnsi(std::int32_t mib) noexcept;
// Opens a converter by name; on failure posts kMsgNoConverter (naming the MIB, or the converter when
// byName) or the mapped diagnostic, and answers null. ICU's warnings are no failure.
UConverter* openNamedConverter(const char* name, std::int32_t mib, bool byName);
// True when every ASCII character is the same single byte in the code page, both ways.
bool converterKeepsAscii(UConverter* converter);
