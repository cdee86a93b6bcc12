// The scanner and the attribute-list parser over arbitrary bytes in UTF-8, windows-1252 and
// cp932, with arbitrary flags, quote characters and token modes. Every token lies inside the
// text and is the text at its offset; every token but the last moves the scan forward; tokens
// held across replacements always match the edited source. Connection strings that parse are
// written out and read back to the same attributes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/zoerror.h"
#include "foundation/zoscanner.h"
#include "foundation/zotext.h"
#include "foundation/zotextconv.h"
#include "foundation/zovalueparser.h"

namespace {
void require(bool condition)
{
    if (!condition)
        std::abort();
}

void requireInside(const ZoToken& token, std::string_view text)
{
    require(token.offset() <= text.size() && token.length() <= text.size() - token.offset());
    require(token.view() == text.substr(token.offset(), token.length()));
}

// The settings byte: flags, quotes, token modes and the delimiter of valueUntil.
void scan(std::string_view text, ZoTextEncoding mode, std::uint8_t settings)
{
    ZoScanner scanner(text.data(), text.size(), mode);
    scanner.setFlags(settings & 0x17);
    if (settings & 0x08)
        scanner.setQuoteChars('\0', '"', '\0');
    if (settings & 0x20)
        require(scanner.addIdentifierStartChars("_.(") == 0 && scanner.addIdentifierChars("_.()#") == 0);
    const char delimiter = settings & 0x40 ? ';' : '\0';
    ZoToken token;
    for (std::size_t round = 0;; ++round) {
        const std::size_t before = scanner.position();
        const unsigned char pick = before < text.size() ? static_cast<unsigned char>(text[before]) : 0;
        switch ((pick + round) % 7) {
        case 0: scanner.valueUntil(token, delimiter); break;
        case 1: scanner.bracedValue(token); break;
        case 2: scanner.nextToken(token, ZoTokenMode::Value); break;
        case 3: scanner.nextToken(token, ZoTokenMode::Name); break;
        default: scanner.nextToken(token); break;
        }
        requireInside(token, text);
        require(scanner.position() <= text.size());
        if (token.type() == ZoTokenType::End)
            break;
        if (scanner.position() == before) {
            // Only an empty value at the delimiter, or no braced value, leaves the position; a
            // normal token after it must move on.
            scanner.nextToken(token);
            requireInside(token, text);
            require(scanner.position() > before || token.type() == ZoTokenType::End);
            if (token.type() == ZoTokenType::End)
                break;
        }
        if (token.type() != ZoTokenType::End && (settings & 0x80)) {
            const std::size_t after = scanner.position();
            scanner.matchKeywords(token, "ORDER BY");
            require(scanner.position() >= std::min(after, token.end()));
        }
    }
}

// Replaces every third token, keeping copies of all tokens, which must follow every edit.
void replace(std::string_view text, ZoTextEncoding mode, std::uint8_t settings)
{
    ZoString source;
    require(source.assign(text, mode) == 0);
    ZoScanner scanner(source);
    scanner.setFlags(settings & 0x07);
    std::vector<ZoToken> held;
    held.reserve(64);
    ZoToken token;
    static const std::string_view kReplacements[] = {"", "x", "a much longer replacement text", "?"};
    for (std::size_t n = 0; n < 64; ++n) {
        scanner.nextToken(token);
        if (token.type() == ZoTokenType::End)
            break;
        if (n % 3 == settings % 3)
            require(scanner.replaceToken(token, kReplacements[(n + settings) % 4]) == 0);
        held.push_back(token);
        for (const ZoToken& t : held)
            requireInside(t, source.view());
        requireInside(token, source.view());
    }
}

struct Attribute {
    std::string key, value;
};

std::vector<Attribute> attributes(const ZoValueParser& parser)
{
    std::vector<Attribute> out;
    for (std::size_t i = 0; i < parser.count(); ++i)
        out.push_back({*parser.keyAt(i), *parser.valueAt(i)});
    return out;
}

void configure(ZoValueParser& parser, std::uint8_t settings)
{
    if (settings & 1)
        parser.setQuoteChars('\0', '\0', '\0');
    if (settings & 2)
        require(parser.addIdentifierChars("_.()") == 0);
}

void parseAndWrite(std::string_view text, ZoTextEncoding mode, std::uint8_t settings)
{
    const char separator = settings & 4 ? '\0' : ';';
    ZoValueParser parser(text, separator, settings & 8, mode);
    configure(parser, settings);
    const int failed = parser.parse();
    parser.takeValue("DSN");
    const std::string* value = nullptr;
    parser.takeEitherValue("UID", "LogonID", value);
    while (parser.nextUnusedKey()) {
    }
    if (failed || separator != ';')
        return;
    ZoString out;
    require(parser.toConnectString(out) == 0);
    ZoValueParser back(out.view(), separator, settings & 8, mode);
    configure(back, settings);
    require(back.parse() == 0);
    const std::vector<Attribute> first = attributes(parser);
    const std::vector<Attribute> second = attributes(back);
    require(first.size() == second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        require(first[i].key == second[i].key);
        std::string_view expected = first[i].value;
        // A braced value loses a double-byte character that its end cuts off.
        if (connectValueNeedsBraces(expected, separator, mode) && byteClasses(mode).doubleByte)
            expected = expected.substr(0, completeLength(expected, mode));
        require(second[i].value == expected);
    }
    // Edits keep the parser usable.
    require(parser.setValue("PWD", text.substr(0, 16), "Password") == 0);
    parser.deleteAttribute("DSN");
    require(parser.toConnectString(out) == 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    static const char* const kCodePages[] = {"UTF-8", "windows-1252", "cp932"};
    static ZoErrorList list;
    static ZoErrorListScope scope(&list);
    list.clear();
    const unsigned selector = data[0];
    require(setAnsiCodePageForTesting(kCodePages[selector % 3]));
    const ZoTextEncoding mode = (selector / 3) % 2 ? ZoTextEncoding::Utf8 : ZoTextEncoding::Ansi;
    const std::uint8_t settings = data[1];
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    scan(text, mode, settings);
    replace(text, mode, settings);
    parseAndWrite(text, mode, settings);
    return 0;
}
