// foundation/zopromptwire.cpp
//
// Percent-encoding of the dialog messages. Only letters, digits and "-._~/,:@" travel as they
// stand; every other byte, UTF-8 sequences included, becomes "%XX", so a line never holds a blank
// or a control character inside a field.
#include "foundation/zopromptwire.h"

#include "foundation/zonumber.h"

namespace {
// Neither "%", "=" nor the blank may join this set: the decoder takes them for an escape, the end
// of a key and the end of a field.
bool travelsAsIs(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    for (char allowed : std::string_view("-._~/,:@"))
        if (c == static_cast<unsigned char>(allowed))
            return true;
    return false;
}

void encodePart(std::string_view text, std::string& out)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char ch : text) {
        // Without the cast, a byte above 0x7F could be negative where char is signed, and c >> 4
        // would index outside kHex. Byte 0xC3 becomes "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (travelsAsIs(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
}

// Bytes that encodePart would have escaped are accepted raw. On false, out keeps what was decoded
// before the broken escape.
bool decodePart(std::string_view text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A digit beyond the end counts as -1, so a text ending in "%4" fails instead of being
        // read past its end.
        const int high = i + 1 < text.size() ? hexDigitValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexDigitValue(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return false;
        // "%2F" gives 2 * 16 + 15 = 47, the "/".
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}
}  // namespace

// The pointer leads into fields, so adding a field may invalidate it.
const std::string* ZoPromptMessage::find(std::string_view key) const
{
    for (const auto& field : fields)
        if (field.first == key)
            return &field.second;
    return nullptr;
}

// An absent key and an empty value look the same here; find tells them apart.
std::string ZoPromptMessage::value(std::string_view key) const
{
    const std::string* found = find(key);
    return found ? *found : std::string();
}

std::vector<std::string> ZoPromptMessage::values(std::string_view key) const
{
    std::vector<std::string> all;
    for (const auto& field : fields)
        if (field.first == key)
            all.push_back(field.second);
    return all;
}

// An empty verb is not refused here, but decodePromptMessage rejects the resulting line.
std::string encodePromptMessage(const ZoPromptMessage& message)
{
    std::string line;
    encodePart(message.verb, line);
    for (const auto& [key, value] : message.fields) {
        line += ' ';
        encodePart(key, line);
        line += '=';
        encodePart(value, line);
    }
    return line;
}

bool decodePromptMessage(std::string_view line, ZoPromptMessage& message)
{
    message = {};
    std::size_t start = 0;
    bool first = true;
    // With "<=" an empty line still gets one pass, in which its empty verb is refused.
    while (start <= line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos)
            end = line.size();
        const std::string_view part = line.substr(start, end - start);
        if (first) {
            if (part.empty() || !decodePart(part, message.verb) || message.verb.empty())
                return false;
            first = false;
        } else if (!part.empty()) {
            // Splitting comes before decoding, so an escaped "%3D" stays text. Only the first "="
            // separates: "a=b=c" gives key "a" and value "b=c".
            const std::size_t equals = part.find('=');
            if (equals == std::string_view::npos)
                return false;
            std::string key;
            std::string value;
            if (!decodePart(part.substr(0, equals), key) || !decodePart(part.substr(equals + 1), value))
                return false;
            message.fields.emplace_back(std::move(key), std::move(value));
        }
        start = end + 1;
    }
    return true;
}
