// foundation/ucnvmib.h
//
// Code pages are named by IANA MIB numbers. These tables translate a MIB into the name of its
// ICU converter, and the code-page numbers of the AppCodePage setting and of Windows into
// MIBs. A MIB the table does not hold has no name; a row whose converter ICU lacks opens with
// ICU's file-access error, which the converter set reports as a conversion failure.
#pragma once

#include <climits>
#include <cstdint>
#include <span>

constexpr std::int32_t kMibAscii = 3;
constexpr std::int32_t kMibLatin1 = 4;
constexpr std::int32_t kMibUtf8 = 106;
constexpr std::int32_t kMibGb18030 = 114;
constexpr std::int32_t kMibUtf16BE = 1013;
constexpr std::int32_t kMibUtf16LE = 1014;
constexpr std::int32_t kMibUtf16 = 1015;
constexpr std::int32_t kMibWindows31J = 2024;
constexpr std::int32_t kMibWindows1252 = 2252;
// "No code page": the answer of the code-page tables and lookups that find nothing.
constexpr std::int32_t kNoCodePage = INT32_MIN;

struct ZoMibConverterEntry {
    std::int32_t mib;
    const char* name;
};

struct ZoCodePageMibEntry {
    std::int32_t codePage;
    std::int32_t mib;
};

// The ICU converter name of a MIB; null when the table has no row for it.
const char* converterNameForMib(std::int32_t mib) noexcept;
// The MIB of an AppCodePage value, or kNoCodePage.
std::int32_t mibForLegacyCodePage(std::int32_t codePage) noexcept;
// The MIB of a Windows code page, or kNoCodePage.
std::int32_t mibForWindowsCodePage(std::int32_t codePage) noexcept;
// The MIB whose row names the converter `name` opens (the row's own name first, then any row
// of the same ICU converter, lowest MIB first); kNoCodePage when none does.
std::int32_t mibForConverterName(const char* name) noexcept;

// The tables themselves, for their checks.
std::span<const ZoMibConverterEntry> mibConverterTable() noexcept;
std::span<const ZoCodePageMibEntry> legacyCodePageTable() noexcept;
std::span<const ZoCodePageMibEntry> windowsCodePageTable() noexcept;
