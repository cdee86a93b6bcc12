// Character stepping and quoting over arbitrary bytes in UTF-8, windows-1252 and cp932. Stepping
// stays inside the text and agrees backwards and forwards; a quoted literal read back by the
// same character rules closes exactly at its last byte, never holds an undoubled quote byte, and
// unquotes to the text it was made from.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/zotext.h"
#include "foundation/zotextconv.h"

namespace {
void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkStepping(std::string_view text, ZoTextEncoding mode)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); i = nextCharOffset(text, i, mode)) {
        const std::size_t n = charLength(text, i, mode);
        require(n >= 1 && n <= 4 && i + n <= text.size());
        for (std::size_t k = 1; k < n; ++k)
            require(text[i + k] != '\0' && text[i + k] != '\'' && text[i + k] != '"');
        starts.push_back(i);
    }
    require(starts.size() == charCount(text, mode));
    require(text.empty() || lastCharOffset(text, mode) == starts.back());
    // Backward stepping in a double-byte code page walks from the start: check some 32 places.
    const std::size_t step = std::max<std::size_t>(1, starts.size() / 32);
    for (std::size_t k = 1; k < starts.size(); k += step)
        require(prevCharOffset(text, starts[k], mode) == starts[k - 1]);
    require(completeLength(text, mode) <= text.size());
    require(trimmedLength(text, mode) <= text.size() && skipSpaces(text, mode) <= text.size());
    require(compareNoCase(text, text, mode) == 0);
}

void checkQuoting(std::string_view text, ZoTextEncoding mode, char quote)
{
    std::string quoted(quotedSize(text, mode, quote), '\0');
    require(quoteInto(quoted.data(), text, mode, quote) == quoted.size());
    require(quoted.size() >= 2 && quoted.front() == quote && quoted.back() == quote);

    // Read back by characters: every quote inside is doubled, the single one is the last byte.
    std::size_t i = 1;
    while (true) {
        require(i < quoted.size());
        const std::size_t n = charLength(quoted, i, mode);
        if (n == 1 && quoted[i] == quote) {
            if (i == quoted.size() - 1)
                break;
            require(quoted[i + 1] == quote);
            i += 2;
        } else {
            i += n;
        }
    }
    // Apostrophe and double quote are never trail bytes: every run of them has even length.
    if (quote == '\'' || quote == '"') {
        std::size_t run = 0;
        for (std::size_t k = 1; k + 1 < quoted.size(); ++k) {
            run = quoted[k] == quote ? run + 1 : (require(run % 2 == 0), 0);
        }
        require(run % 2 == 0);
    }
    std::string back = quoted;
    back.resize(unquoteInPlace(back.data(), back.size(), quote, mode));
    require(back == text.substr(0, completeLength(text, mode)));
}

void checkWide(std::string_view bytes)
{
    std::u16string wide;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8));
    for (std::size_t i = 0; i < wide.size();) {
        const std::size_t next = nextCharW(wide, i);
        require(next > i && next <= i + 2 && next <= wide.size());
        i = next;
    }
    require(trimmedLengthW(wide) <= wide.size());
    require(compareCountedNoCaseW(wide, wide) == 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    static const char* const kCodePages[] = {"UTF-8", "windows-1252", "cp932"};
    static const char kQuotes[] = {'\'', '"', '\\', '`'};
    const unsigned selector = data[0];
    require(setAnsiCodePageForTesting(kCodePages[selector % 3]));
    const ZoTextEncoding mode = (selector / 3) % 2 ? ZoTextEncoding::Utf8 : ZoTextEncoding::Ansi;
    // Quote characters are ASCII: any of them, besides the usual four.
    const char quote = (selector / 6) % 5 == 4 ? static_cast<char>(data[1] & 0x7F) : kQuotes[(selector / 6) % 5];
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    checkStepping(text, mode);
    if (quote != '\0')
        checkQuoting(text, mode, quote);
    checkWide(text);
    return 0;
}
