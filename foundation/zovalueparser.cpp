// foundation/zovalueparser.cpp
//
// The attribute-list grammar: attributes separated by the separator, empty ones skipped; an
// attribute is a key of one or more words, "=" and a value up to the separator, or the lone word
// ODBC. DSN and DRIVER exclude each other (the first one given wins); any other key keeps its
// first value, and a repeated key is an error unless duplicates are allowed or it is Driver.
// The used marks live beside the dictionary's entries and change with them.
#include "foundation/zovalueparser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/zoerror.h"
#include "foundation/zomemory.h"
#include "foundation/zotext.h"
#include "foundation/zotextconv.h"
#include "resources/tzmessageids.h"

namespace {
bool sameKey(std::string_view a, std::string_view b) { return equalCountedNoCase(a, b, ZoTextEncoding::Ansi); }

// A value read from the text, overwritten when it goes: it may be a password.
struct ReadValue {
    std::string text;
    ReadValue() = default;
    ReadValue(const ReadValue&) = delete;
    ReadValue& operator=(const ReadValue&) = delete;
    ~ReadValue() { explicit_bzero(text.data(), text.capacity()); }
};

// The text between the braces of a braced value, "}}" read as "}".
int unbrace(std::string_view braced, ZoTextEncoding mode, std::string& out)
{
    const std::string_view body = braced.substr(1, braced.size() - 2);
    try {
        out.clear();
        // Room for all of it at once: a buffer outgrown halfway would go with part of a password.
        out.reserve(body.size());
        for (std::size_t i = 0; i < body.size();) {
            const std::size_t n = charLength(body, i, mode);
            out.append(body.substr(i, n));
            i += n == 1 && body[i] == '}' ? 2 : n;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    }
}
}  // namespace

ZoValueParser::ZoValueParser(std::string_view text, char separator, bool allowDuplicates, ZoTextEncoding mode)
    : separator_(separator), scanner_(text.data(), text.size(), mode), mode_(mode), allowDuplicates_(allowDuplicates),
      braces_(separator == ';')
{
    // A setup list carries no quoting: with quotes on, an apostrophe in one value would open a
    // section that runs over the NULs to the end of the list and takes every later attribute.
    if (separator == '\0')
        scanner_.setQuoteChars('\0', '\0', '\0');
}

int ZoValueParser::addIdentifierChars(std::string_view chars)
{
    return scanner_.addIdentifierStartChars(chars) || scanner_.addIdentifierChars(chars) ? 1 : 0;
}

int ZoValueParser::syntaxError(std::size_t offset)
{
    raiseError(kMsgAttributeListSyntax)
        ->addIntParam(static_cast<std::int32_t>(std::min<std::size_t>(offset, INT32_MAX)));
    return 1;
}

int ZoValueParser::add(std::string_view key, std::string_view value, std::size_t offset, bool asItStands)
{
    try {
        // Room doubles: a reserve of one more each time would copy the marks at every attribute.
        if (marks_.size() == marks_.capacity())
            marks_.reserve(2 * marks_.size() + 1);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    }
    if (dict_.add(key, value))
        return 1;
    marks_.push_back({offset, false, asItStands});
    return 0;
}

int ZoValueParser::parse()
{
    dict_.clear();
    marks_.clear();
    nextUnused_ = 0;
    sourceState_ = 1;
    scanner_.setPosition(0);
    scanner_.nextToken(token_);
    for (;;) {
        if (token_.type() == ZoTokenType::End)
            return 0;
        if (isSeparator(token_)) {
            scanner_.nextToken(token_);
            continue;
        }
        // An attribute leaves the token after it in token_: a separator or the end.
        if (readAttribute())
            return 1;
        if (token_.type() != ZoTokenType::End && !isSeparator(token_))
            return syntaxError(token_.offset());
    }
}

int ZoValueParser::readAttribute()
{
    if (token_.type() != ZoTokenType::Identifier && token_.type() != ZoTokenType::Number)
        return syntaxError(token_.offset());
    const std::size_t keyStart = token_.offset();
    std::size_t keyEnd = token_.end();
    for (scanner_.nextToken(token_); token_.type() == ZoTokenType::Identifier; scanner_.nextToken(token_))
        keyEnd = token_.end();
    const std::string_view key = scanner_.text().substr(keyStart, keyEnd - keyStart);
    if (sameKey(key, "ODBC"))
        return 0;
    if (!allowDuplicates_ && dict_.contains(key) && !sameKey(key, "Driver")) {
        syntaxError(token_.offset());
        appendErrorText(kMsgAttributeListRepeatedKey)->addTextParam(token_.view());
        return 1;
    }
    // "=", or an operator beginning with "=" whose second character starts the value.
    const std::int32_t type = token_.type();
    if (type != '=' && !(type > 0xFF && type >> 8 == '='))
        return syntaxError(token_.offset());
    scanner_.setPosition(token_.offset() + 1);
    ReadValue read;
    std::string& value = read.text;
    bool braced = false;
    if (readValue(value, braced))
        return 1;

    const bool isDsn = sameKey(key, "DSN");
    const bool isDriver = sameKey(key, "DRIVER");
    if (sourceState_ == 1)
        sourceState_ = isDsn ? 2 : isDriver ? 3 : 1;
    const bool skip = dict_.contains(key) || (isDsn && sourceState_ == 3) || (isDriver && sourceState_ == 2);
    if (!skip && add(key, value, keyStart, braced))
        return 1;
    scanner_.nextToken(token_);
    return 0;
}

int ZoValueParser::readValue(std::string& value, bool& braced)
{
    if (braces_ && scanner_.bracedValue(token_)) {
        if (token_.type() == ZoTokenType::Unterminated)
            return syntaxError(token_.offset());
        braced = true;
        return unbrace(token_.view(), mode_, value);
    }
    scanner_.valueUntil(token_, separator_);
    // A quote or group that the end cut off would take every attribute after it into this value.
    if (token_.type() == ZoTokenType::Unterminated)
        return syntaxError(token_.offset());
    try {
        value.assign(token_.view());
        return 0;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    }
}

const std::string* ZoValueParser::takeValue(std::string_view key)
{
    const std::size_t index = dict_.indexOf(key);
    if (index >= dict_.count())
        return nullptr;
    marks_[index].used = true;
    return dict_.valueAt(index);
}

int ZoValueParser::takeEitherValue(std::string_view key, std::string_view altKey, const std::string*& value,
                                   bool* asItStands)
{
    if (asItStands)
        *asItStands = false;
    const std::size_t first = dict_.indexOf(key);
    const std::size_t second = altKey.empty() ? dict_.count() : dict_.indexOf(altKey);
    value = nullptr;
    if (first < dict_.count() && second < dict_.count()) {
        marks_[first].used = marks_[second].used = true;
        syntaxError(marks_[std::max(first, second)].offset);
        appendErrorText(kMsgAttributeListBothKeys)->addTextParam(key)->addTextParam(altKey);
        return 1;
    }
    const std::size_t found = first < dict_.count() ? first : second;
    if (found < dict_.count()) {
        marks_[found].used = true;
        value = dict_.valueAt(found);
        if (asItStands)
            *asItStands = marks_[found].asItStands;
    }
    return 0;
}

std::size_t ZoValueParser::countUnused() const
{
    return static_cast<std::size_t>(std::count_if(marks_.begin(), marks_.end(), [](const Mark& m) { return !m.used; }));
}

const std::string* ZoValueParser::nextUnusedKey()
{
    while (nextUnused_ < marks_.size()) {
        const std::size_t index = nextUnused_++;
        if (!marks_[index].used)
            return dict_.keyAt(index);
    }
    return nullptr;
}

int ZoValueParser::resetUsage()
{
    for (Mark& mark : marks_)
        mark.used = false;
    nextUnused_ = 0;
    return 0;
}

int ZoValueParser::setValue(std::string_view key, std::string_view value, std::string_view altKey, bool asItStands)
{
    std::size_t index = dict_.indexOf(key);
    if (index >= dict_.count() && !altKey.empty())
        index = dict_.indexOf(altKey);
    if (index >= dict_.count())
        return add(key, value, 0, asItStands);
    if (dict_.setValueAt(index, value))
        return 1;
    marks_[index].asItStands = asItStands;
    return 0;
}

void ZoValueParser::deleteAttribute(std::string_view key)
{
    const std::size_t index = dict_.indexOf(key);
    if (index >= dict_.count())
        return;
    dict_.removeAt(index);
    marks_.erase(marks_.begin() + static_cast<std::ptrdiff_t>(index));
    if (nextUnused_ > index)
        --nextUnused_;
}

int ZoValueParser::toConnectString(ZoString& out) const
{
    if (out.assign("", mode_))
        return 1;
    for (std::size_t i = 0; i < dict_.count(); ++i) {
        if ((i > 0 && out.appendChar(separator_)) || out.append(*dict_.keyAt(i)) || out.appendChar('=') ||
            appendConnectValue(out, *dict_.valueAt(i), separator_, mode_))
            return 1;
    }
    return 0;
}

bool connectValueNeedsBraces(std::string_view value, char separator, ZoTextEncoding mode)
{
    if (value.empty())
        return false;
    if (skipSpaces(value, mode) > 0 || trimmedLength(value, mode) < value.size())
        return true;
    for (std::size_t i = 0; i < value.size(); i = nextCharOffset(value, i, mode)) {
        const char c = value[i];
        if (charLength(value, i, mode) == 1 &&
            (c == separator || std::string_view("{}'\"`=;").find(c) != std::string_view::npos))
            return true;
    }
    return false;
}

int appendConnectValue(ZoString& out, std::string_view value, char separator, ZoTextEncoding mode)
{
    if (!connectValueNeedsBraces(value, separator, mode))
        return out.append(value);
    // A double-byte lead byte left alone at the end would take the closing brace ("}" is a valid
    // second byte) and the value would run on over the separator.
    if (byteClasses(mode).doubleByte)
        value = value.substr(0, completeLength(value, mode));
    if (out.appendChar('{'))
        return 1;
    std::size_t from = 0;
    for (std::size_t i = 0; i < value.size(); i = nextCharOffset(value, i, mode)) {
        if (charLength(value, i, mode) == 1 && value[i] == '}') {
            if (out.append(value.substr(from, i + 1 - from)) || out.appendChar('}'))
                return 1;
            from = i + 1;
        }
    }
    return out.append(value.substr(from)) || out.appendChar('}') ? 1 : 0;
}
