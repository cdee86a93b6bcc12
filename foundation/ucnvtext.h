// foundation/ucnvtext.h
//
// Narrow text of a given code page made UTF-16 for the wide strings and diagnostic records:
// through a converter the caller holds, or through one opened for an IANA MIB and closed
// again. A MIB whose converter ICU lacks posts kMsgNoConverter with the number and leaves the text empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct UConverter;
class ZoError;
class ZoErrorList;

// 0, or 1 after the diagnostic (`out` then holds what was converted, possibly nothing).
int utf16FromConverter(UConverter* converter, std::string_view text, std::u16string& out) noexcept;
int utf16FromMib(std::int32_t mib, std::string_view text, std::u16string& out) noexcept;

// Records of the list's own class, made through its UTF-16 factory with the converted text; a
// text that does not convert stays partial or empty and its diagnostic is posted. Null after
// the out-of-memory report.
ZoError* createErrorWithConverter(ZoErrorList& list, std::uint32_t messageId, std::string_view text,
                                  UConverter* converter, bool warning, std::uint16_t stateIndex,
                                  std::int32_t nativeError) noexcept;
ZoError* createErrorWithMib(ZoErrorList& list, std::uint32_t messageId, std::string_view text, std::int32_t mib,
                            bool warning, std::uint16_t stateIndex, std::int32_t nativeError) noexcept;
