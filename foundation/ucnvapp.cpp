// foundation/ucnvapp.cpp
//
// Finding the application code page. The profile is read through the profile store, which reads
// odbc.ini (user file, then system file) for the name "ODBC.INI" and odbcinst.ini for
// "ODBCINST.INI" through the ODBC installer library.
// Connection strings are walked entry by entry; a value in braces may hold ";" and "=", so a
// password can never pass for a code-page entry.
#include "foundation/ucnvapp.h"

#include <charconv>
#include <cstring>

#include "foundation/ucnvmib.h"
#include "foundation/zoprofile.h"
#include "foundation/zotextconv.h"

namespace {
constexpr char kAbsentText[] = "&";

std::int32_t readProfile(const char* file, const char* section, const char* key, std::int32_t fallback)
{
    if (!section || !*section || !key)
        return fallback;
    char buffer[100] = {};
    getProfileString(section, key, kAbsentText, buffer, sizeof buffer, file);
    if (std::strcmp(buffer, kAbsentText) == 0)
        return fallback;
    const char* p = buffer;
    while (*p == ' ' || *p == '\t')
        ++p;
    const char* digits = *p == '-' ? p + 1 : p;
    const char* end = digits;
    while (*end >= '0' && *end <= '9')
        ++end;
    if (end == digits)
        return 0;
    std::int32_t value = 0;
    auto [stop, ec] = std::from_chars(p, end, value);
    return ec == std::errc() ? value : fallback;
}

// The code page a pair of keys gives, or kNoCodePage.
std::int32_t keysCodePage(std::int32_t iana, std::int32_t legacy)
{
    if (iana != kProfileAbsent && iana != -1)
        return iana;
    if (legacy != kProfileAbsent && legacy != -1)
        return mibForLegacyCodePage(legacy);
    return kNoCodePage;
}

std::int32_t profileCodePage(bool inst, const char* section)
{
    auto read = inst ? profileIntInst : profileInt;
    return keysCodePage(read(section, "IANAAppCodePage", kProfileAbsent), read(section, "AppCodePage", kProfileAbsent));
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view trim(std::u16string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// True when the key is `name` (given in upper case), ASCII letters folded.
bool keyIs(std::u16string_view key, std::string_view name)
{
    if (key.size() != name.size())
        return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        char16_t c = key[i];
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != static_cast<unsigned char>(name[i]))
            return false;
    }
    return true;
}

// From `at` (just after "="), the end of the entry's value: the next ";" outside braces.
std::size_t valueEnd(std::u16string_view text, std::size_t at)
{
    std::size_t p = at;
    while (p < text.size() && isBlank(text[p]))
        ++p;
    if (p < text.size() && text[p] == u'{') {
        for (++p; p < text.size(); ++p) {
            if (text[p] == u'}') {
                if (p + 1 < text.size() && text[p + 1] == u'}')
                    ++p;
                else
                    break;
            }
        }
    }
    while (p < text.size() && text[p] != u';')
        ++p;
    return p;
}

std::u16string unbrace(std::u16string_view value)
{
    value = trim(value);
    if (value.size() < 2 || value.front() != u'{' || value.back() != u'}')
        return std::u16string(value);
    std::u16string plain;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        plain.push_back(value[i]);
        if (value[i] == u'}' && value[i + 1] == u'}')
            ++i;
    }
    return plain;
}
}  // namespace

std::int32_t profileInt(const char* section, const char* key, std::int32_t fallback)
{
    return readProfile(kOdbcIni, section, key, fallback);
}

std::int32_t profileIntInst(const char* section, const char* key, std::int32_t fallback)
{
    return readProfile(kOdbcInstIni, section, key, fallback);
}

std::int32_t ansiCodePageMib() noexcept
{
    std::int32_t mib = mibForConverterName(ansiCodePageName());
    return mib == kNoCodePage ? kMibUtf8 : mib;
}

std::int32_t applicationCodePage(const char* dataSource)
{
    if (dataSource && *dataSource) {
        if (std::int32_t mib = profileCodePage(false, dataSource); mib != kNoCodePage)
            return mib;
    }
    if (std::int32_t mib = profileCodePage(false, "ODBC"); mib != kNoCodePage)
        return mib;
    if (std::int32_t mib = profileCodePage(true, "ODBC"); mib != kNoCodePage)
        return mib;
    return ansiCodePageMib();
}

std::int32_t parseCodePageValue(std::u16string_view value)
{
    std::size_t p = 0;
    while (p < value.size() && isBlank(value[p]))
        ++p;
    if (p == value.size() || value[p] != u'=')
        return kNoCodePage;
    ++p;
    while (p < value.size() && isBlank(value[p]))
        ++p;
    char digits[16] = {};
    std::size_t n = 0;
    if (p < value.size() && value[p] == u'-')
        digits[n++] = '-', ++p;
    std::size_t first = n;
    while (p < value.size() && value[p] >= u'0' && value[p] <= u'9' && n < sizeof digits)
        digits[n++] = static_cast<char>(value[p++]);
    if (n == first || (p < value.size() && value[p] >= u'0' && value[p] <= u'9'))
        return kNoCodePage;
    std::int32_t result = 0;
    auto [end, ec] = std::from_chars(digits, digits + n, result);
    return ec == std::errc() ? result : kNoCodePage;
}

std::int32_t findAppCodePage(std::u16string_view connection, std::u16string& dataSource, bool* hasDriver)
{
    dataSource.clear();
    if (hasDriver)
        *hasDriver = false;
    bool haveSource = false;
    std::int32_t answer = kNoCodePage;
    std::size_t p = 0;
    while (p < connection.size()) {
        std::size_t keyStart = p;
        while (p < connection.size() && connection[p] != u'=' && connection[p] != u';')
            ++p;
        std::u16string_view key = trim(connection.substr(keyStart, p - keyStart));
        if (p == connection.size() || connection[p] == u';') {
            ++p;
            continue;
        }
        std::size_t end = valueEnd(connection, p + 1);
        std::u16string_view entry = connection.substr(p, end - p);  // from the "="
        if (keyIs(key, "IANAAPPCODEPAGE") || keyIs(key, "IACP")) {
            std::int32_t mib = parseCodePageValue(entry);
            if (mib != kNoCodePage)
                return mib;
            answer = kNoCodePage;
        } else if (keyIs(key, "APPCODEPAGE") || keyIs(key, "ACP")) {
            std::int32_t codePage = parseCodePageValue(entry);
            answer = codePage == kNoCodePage ? kNoCodePage : mibForLegacyCodePage(codePage);
        } else if (keyIs(key, "DRIVER") && hasDriver) {
            *hasDriver = true;
        } else if (keyIs(key, "DSN") && !haveSource) {
            dataSource = unbrace(entry.substr(1));
            haveSource = true;
        }
        p = end + 1;
    }
    return answer;
}

std::int32_t connectionStringCodePage(std::string_view connection, std::string& dataSource)
{
    dataSource.clear();
    std::u16string wide;
    if (!narrowToUtf16(connection, ZoTextEncoding::Ansi, wide))
        return kNoCodePage;
    std::u16string source;
    std::int32_t mib = findAppCodePage(wide, source);
    if (!source.empty() && !utf16ToNarrow(source, ZoTextEncoding::Ansi, dataSource))
        dataSource.clear();
    return mib;
}

std::int32_t connectionCodePage(std::string_view connection, std::string& dataSource)
{
    std::int32_t mib = connectionStringCodePage(connection, dataSource);
    if (mib != kNoCodePage)
        return mib;
    return applicationCodePage(dataSource.c_str());
}
