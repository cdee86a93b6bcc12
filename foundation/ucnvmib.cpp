// foundation/ucnvmib.cpp
//
// The code-page tables. MIB numbers come from the IANA character-set registry: every entry of it
// whose converter exists in ICU, under the registry's name. Beside them sit converters known by
// the ids the driver's settings have always used: 4971 and the private ids from 2000000000 up;
// ICU has only some of them. Every table is sorted by its key and searched by binary search.
#include "foundation/ucnvmib.h"

#include <unicode/ucnv.h>

#include <algorithm>

namespace {
// Holds three constant tables and the searches that link code page numbers, MIBs and converter
// names. A code page number is first turned into a MIB by its legacy or Windows table, then the
// MIB is turned into a name that ICU can be asked to open. The way back, from name to MIB, scans
// the rows and turns to ICU's alias data only when no row matches by spelling. The tables never
// change and nothing is cached, so there is no call order to keep; the one rule is that rows stay
// sorted by key, which the build checks.
constexpr ZoMibConverterEntry kMibConverters[] = {
    {3, "ANSI_X3.4-1968"},
    {4, "ISO_8859-1:1987"},
    {5, "ISO_8859-2:1987"},
    {6, "ISO_8859-3:1988"},
    {7, "ISO_8859-4:1988"},
    {8, "ISO_8859-5:1988"},
    {9, "ISO_8859-6:1987"},
    {10, "ISO_8859-7:1987"},
    {11, "ISO_8859-8:1988"},
    {12, "ISO_8859-9:1989"},
    {13, "ISO-8859-10"},
    {16, "JIS_Encoding"},
    {17, "Shift_JIS"},
    {18, "Extended_UNIX_Code_Packed_Format_for_Japanese"},
    {30, "ISO_646.irv:1983"},
    {36, "KS_C_5601-1987"},
    {37, "ISO-2022-KR"},
    {38, "EUC-KR"},
    {39, "ISO-2022-JP"},
    {40, "ISO-2022-JP-2"},
    {57, "GB_2312-80"},
    {81, "ISO_8859-6-E"},
    {82, "ISO_8859-6-I"},
    {84, "ISO_8859-8-E"},
    {85, "ISO_8859-8-I"},
    {103, "UNICODE-1-1-UTF-7"},
    {104, "ISO-2022-CN"},
    {105, "ISO-2022-CN-EXT"},
    {106, "UTF-8"},
    {109, "ISO-8859-13"},
    {110, "ISO-8859-14"},
    {111, "ISO-8859-15"},
    {113, "GBK"},
    {114, "GB18030"},
    {1000, "ISO-10646-UCS-2"},
    {1001, "ISO-10646-UCS-4"},
    {1011, "SCSU"},
    {1012, "UTF-7"},
    {1013, "UTF-16BE"},
    {1014, "UTF-16LE"},
    {1015, "UTF-16"},
    {1016, "CESU-8"},
    {1017, "UTF-32"},
    {1018, "UTF-32BE"},
    {1019, "UTF-32LE"},
    {1020, "BOCU-1"},
    {2004, "hp-roman8"},
    {2005, "Adobe-Standard-Encoding"},
    {2009, "IBM850"},
    {2010, "IBM852"},
    {2011, "IBM437"},
    {2013, "IBM862"},
    {2016, "IBM-Thai"},
    {2024, "Windows-31J"},
    {2025, "GB2312"},
    {2026, "Big5"},
    {2027, "macintosh"},
    {2028, "IBM037"},
    {2030, "IBM273"},
    {2033, "IBM277"},
    {2034, "IBM278"},
    {2035, "IBM280"},
    {2037, "IBM284"},
    {2038, "IBM285"},
    {2039, "IBM290"},
    {2040, "IBM297"},
    {2041, "IBM420"},
    {2043, "IBM424"},
    {2044, "IBM500"},
    {2045, "IBM851"},
    {2046, "IBM855"},
    {2047, "IBM857"},
    {2048, "IBM860"},
    {2049, "IBM861"},
    {2050, "IBM863"},
    {2051, "IBM864"},
    {2052, "IBM865"},
    {2053, "IBM868"},
    {2054, "IBM869"},
    {2055, "IBM870"},
    {2056, "IBM871"},
    {2062, "IBM918"},
    {2063, "IBM1026"},
    {2084, "KOI8-R"},
    {2085, "HZ-GB-2312"},
    {2086, "IBM866"},
    {2087, "IBM775"},
    {2088, "KOI8-U"},
    {2089, "IBM00858"},
    {2091, "IBM01140"},
    {2092, "IBM01141"},
    {2093, "IBM01142"},
    {2094, "IBM01143"},
    {2095, "IBM01144"},
    {2096, "IBM01145"},
    {2097, "IBM01146"},
    {2098, "IBM01147"},
    {2099, "IBM01148"},
    {2100, "IBM01149"},
    {2101, "Big5-HKSCS"},
    {2102, "IBM1047"},
    {2109, "windows-874"},
    {2250, "windows-1250"},
    {2251, "windows-1251"},
    {2252, "windows-1252"},
    {2253, "windows-1253"},
    {2254, "windows-1254"},
    {2255, "windows-1255"},
    {2256, "windows-1256"},
    {2257, "windows-1257"},
    {2258, "windows-1258"},
    {2259, "TIS620"},
    {4971, "ibm-4971"},
    {2000000000, "MZ"},
    {2000000001, "KALIMUX_CID_DECKANJI"},
    {2000000036, "windows-949"},
    {2000000038, "windows-874"},
    {2000005038, "solaris-eucJP-2_8"},
};

// AppCodePage values.
constexpr ZoCodePageMibEntry kLegacyCodePages[] = {
    {-1, 1015}, {0, 3},     {1, 4},  {2, 2009}, {3, 2011}, {6, 17},
    {7, 18},    {11, 2024}, {12, 5}, {19, 6},   {932, 17}, {1252, 2252},
};

// Windows code pages.
constexpr ZoCodePageMibEntry kWindowsCodePages[] = {
    {37, 2028},   {437, 2011},  {850, 2009},   {874, 2000000038}, {932, 2024},  {936, 113},   {949, 36},
    {950, 2026},  {1200, 1014}, {1201, 1013},  {1250, 2250},      {1251, 2251}, {1252, 2252}, {1253, 2253},
    {1254, 2254}, {1255, 2255}, {1256, 2256},  {1257, 2257},      {1258, 2258}, {20127, 3},   {28591, 4},
    {28605, 111}, {54936, 114}, {65000, 1012}, {65001, 106},
};

// Compares each key with the one before it using a strict less-than, so a repeated key fails just
// as a misplaced one does. This gives each key at most one row, and the binary searches have a
// single possible answer.
template <class Entry, std::size_t N, class Key>
constexpr bool strictlySorted(const Entry (&table)[N], Key key)
{
    for (std::size_t i = 1; i < N; ++i)
        if (!(key(table[i - 1]) < key(table[i])))
            return false;
    return true;
}
constexpr auto mibOf = [](const ZoMibConverterEntry& e) { return e.mib; };
constexpr auto codePageOf = [](const ZoCodePageMibEntry& e) { return e.codePage; };
// A row added out of place stops the build here; otherwise the binary search could miss rows that
// are present.
static_assert(strictlySorted(kMibConverters, mibOf));
static_assert(strictlySorted(kLegacyCodePages, codePageOf));
static_assert(strictlySorted(kWindowsCodePages, codePageOf));

std::int32_t lookupCodePage(std::span<const ZoCodePageMibEntry> table, std::int32_t codePage)
{
    // Finds the first row whose key is not below the wanted one, which may be a different key or
    // the end. In the legacy table, 4 stops at the row for 6 and so gives kNoCodePage.
    auto it = std::lower_bound(table.begin(), table.end(), codePage,
                               [](const ZoCodePageMibEntry& e, std::int32_t key) { return e.codePage < key; });
    // The end test must come first, because a key above the last row leaves nothing to
    // dereference.
    return (it != table.end() && it->codePage == codePage) ? it->mib : kNoCodePage;
}

// ICU's own name of the converter an alias opens; null when ICU knows no such alias.
const char* icuConverterName(const char* alias)
{
    UErrorCode status = U_ZERO_ERROR;
    // Alias 0 is the converter's canonical name, so two aliases of one converter give the same
    // text. The string belongs to ICU and must not be freed.
    const char* name = ucnv_getAlias(alias, 0, &status);
    return U_FAILURE(status) ? nullptr : name;
}
}  // namespace

// The spans only view static arrays, so they stay valid for the whole run and callers own nothing.
std::span<const ZoMibConverterEntry> mibConverterTable() noexcept { return kMibConverters; }
std::span<const ZoCodePageMibEntry> legacyCodePageTable() noexcept { return kLegacyCodePages; }
std::span<const ZoCodePageMibEntry> windowsCodePageTable() noexcept { return kWindowsCodePages; }

// A MIB in a gap gives null: 107 lands on the row for 109 and fails the equality test, while 106
// gives "UTF-8". A name returned here does not prove that ICU can open it.
const char* converterNameForMib(std::int32_t mib) noexcept
{
    auto it = std::lower_bound(std::begin(kMibConverters), std::end(kMibConverters), mib,
                               [](const ZoMibConverterEntry& e, std::int32_t key) { return e.mib < key; });
    return (it != std::end(kMibConverters) && it->mib == mib) ? it->name : nullptr;
}

// The two code page tables can disagree on a number: 932 is MIB 17 here but 2024 in the Windows
// table.
std::int32_t mibForLegacyCodePage(std::int32_t codePage) noexcept { return lookupCodePage(kLegacyCodePages, codePage); }

std::int32_t mibForWindowsCodePage(std::int32_t codePage) noexcept
{
    return lookupCodePage(kWindowsCodePages, codePage);
}

std::int32_t mibForConverterName(const char* name) noexcept
{
    if (!name || !*name)
        return kNoCodePage;
    // ICU's comparison ignores case, hyphens and underscores, so "utf8" finds 106. The lowest MIB
    // wins when names repeat: "windows-874" gives 2109, although Windows code page 874 maps to
    // 2000000038.
    for (const ZoMibConverterEntry& entry : kMibConverters)
        if (ucnv_compareNames(entry.name, name) == 0)
            return entry.mib;
    // Reached only when no row has this spelling. "ISO-8859-1" differs from the row
    // "ISO_8859-1:1987", but both resolve to the same ICU converter, so the second pass answers 4.
    const char* wanted = icuConverterName(name);
    if (!wanted)
        return kNoCodePage;
    for (const ZoMibConverterEntry& entry : kMibConverters) {
        const char* candidate = icuConverterName(entry.name);
        // Rows whose name ICU does not know resolve to null and are skipped, since the comparison
        // needs two real strings.
        if (candidate && ucnv_compareNames(candidate, wanted) == 0)
            return entry.mib;
    }
    return kNoCodePage;
}
