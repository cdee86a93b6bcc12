// foundation/zoscanner.cpp
//
// ZoScanner and ZoToken. Every read goes through readChar, which takes one whole character
// (foundation/zotext.h) and stops at the end of the text, so an unterminated literal, group or
// comment ends there. Syntax characters are single-byte ASCII characters: a byte inside a
// multi-byte character never opens a literal, closes a group or ends a value.
#include "foundation/zoscanner.h"

#include <algorithm>
#include <cstring>

#include "foundation/zoerror.h"
#include "foundation/zotext.h"
#include "resources/tzmessageids.h"

namespace {
// The operators: each run starts with a single character, followed by the two-character
// operators that begin with it. The quote characters are operators only while they are not
// quote characters.
constexpr std::int32_t kOperators[] = {
    '?',
    ',',
    '(',
    ')',
    '.',
    '=',
    zoOperator('=', '='),
    zoOperator('=', '*'),
    zoOperator('=', '<'),
    zoOperator('=', '>'),
    '+',
    zoOperator('+', '+'),
    '&',
    zoOperator('&', '&'),
    '|',
    zoOperator('|', '|'),
    '-',
    zoOperator('-', '-'),
    '/',
    zoOperator('/', '/'),
    '*',
    zoOperator('*', '*'),
    zoOperator('*', '='),
    '>',
    zoOperator('>', '='),
    '<',
    zoOperator('<', '='),
    zoOperator('<', '>'),
    '!',
    zoOperator('!', '='),
    zoOperator('!', '<'),
    zoOperator('!', '>'),
    ';',
    ':',
    '{',
    '}',
    '$',
    '#',
    '%',
    '@',
    '"',
    '\'',
    '`',
    0,
};
static_assert(std::size(kOperators) == 44);

// The operator code of the byte, extended by the next byte when that completes one of its run;
// 0 when the byte is no operator. `two` tells whether the next byte was taken.
std::int32_t operatorCode(unsigned char byte, unsigned char next, bool& two)
{
    two = false;
    for (std::size_t i = 0; kOperators[i] != 0; ++i) {
        if (kOperators[i] != byte)
            continue;
        for (std::size_t k = i + 1; kOperators[k] > 0xFF; ++k) {
            if ((kOperators[k] & 0xFF) == next) {
                two = true;
                return kOperators[k];
            }
        }
        return byte;
    }
    return 0;
}

bool isValueStop(unsigned char byte) { return byte != '\0' && std::strchr(",/()|", byte) != nullptr; }
}  // namespace

// ---- ZoToken

ZoToken::~ZoToken() { detach(); }

ZoToken::ZoToken(const ZoToken& other) : ZoSubString(other), type_(other.type_), offset_(other.offset_)
{
    attach(other.scanner_);
}

ZoToken& ZoToken::operator=(const ZoToken& other)
{
    if (this != &other) {
        ZoSubString::operator=(other);
        type_ = other.type_;
        offset_ = other.offset_;
        attach(other.scanner_);
    }
    return *this;
}

void ZoToken::attach(ZoScanner* scanner)
{
    if (scanner_ == scanner)
        return;
    detach();
    if (!scanner)
        return;
    scanner_ = scanner;
    next_ = scanner->tokens_;
    if (next_)
        next_->previous_ = this;
    scanner->tokens_ = this;
}

void ZoToken::detach()
{
    if (!scanner_)
        return;
    if (previous_)
        previous_->next_ = next_;
    else
        scanner_->tokens_ = next_;
    if (next_)
        next_->previous_ = previous_;
    scanner_ = nullptr;
    previous_ = next_ = nullptr;
}

// ---- Construction

ZoScanner::ZoScanner(ZoTextEncoding mode) : mode_(mode) {}

ZoScanner::ZoScanner(const char* text, std::size_t length, ZoTextEncoding mode)
    : text_(text), length_(text ? length : 0), mode_(mode)
{
}

ZoScanner::ZoScanner(const char* text, ZoTextEncoding mode)
    : text_(text), length_(text ? std::strlen(text) : 0), mode_(mode)
{
}

ZoScanner::ZoScanner(const ZoSubString& text) : text_(text.text()), length_(text.length()), mode_(text.mode()) {}

ZoScanner::ZoScanner(ZoString& source)
    : text_(source.text()), length_(source.length()), source_(&source), mode_(source.mode())
{
}

ZoScanner::~ZoScanner() { detachTokens(); }

void ZoScanner::detachTokens()
{
    while (tokens_)
        tokens_->detach();
}

void ZoScanner::setText(std::string_view text, ZoTextEncoding mode)
{
    detachTokens();
    text_ = text.data();
    length_ = text.size();
    mode_ = mode;
    source_ = nullptr;
    position_ = 0;
    lastLength_ = 0;
    flags_ = (flags_ & ~ZoScanFlags::AtEnd) | ZoScanFlags::DotNumbers;
}

void ZoScanner::setQuoteChars(char first, char second, char third)
{
    // Only ASCII characters can be quotes: a byte above 0x7F may be part of a longer character.
    auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80 ? c : '\0'; };
    quotes_[0] = ascii(first);
    quotes_[1] = ascii(second);
    quotes_[2] = ascii(third);
}

bool ZoScanner::isQuoteChar(char byte) const
{
    return byte != '\0' && (byte == quotes_[0] || byte == quotes_[1] || byte == quotes_[2]);
}

int ZoScanner::addIdentifierStartChars(std::string_view chars) { return identifierStarts_.append(chars); }

int ZoScanner::addIdentifierChars(std::string_view chars) { return identifierChars_.append(chars); }

void ZoScanner::setPosition(std::size_t position)
{
    position_ = std::min(position, text().size());
    lastLength_ = 0;
    flags_ &= ~ZoScanFlags::AtEnd;
}

// ---- Characters

std::size_t ZoScanner::charAt(std::size_t at) const { return charLength(text(), at, mode_); }

unsigned char ZoScanner::byteAt(std::size_t at) const
{
    const std::string_view t = text();
    return at < t.size() ? static_cast<unsigned char>(t[at]) : 0;
}

bool ZoScanner::singleByteIs(std::size_t at, char byte) const { return charAt(at) == 1 && text()[at] == byte; }

bool ZoScanner::isDigitAt(std::size_t at) const
{
    const unsigned char b = byteAt(at);
    return charAt(at) == 1 && b >= '0' && b <= '9';
}

bool ZoScanner::readChar()
{
    const std::size_t n = charAt(position_);
    if (n == 0) {
        flags_ |= ZoScanFlags::AtEnd;
        lastLength_ = 0;
        return false;
    }
    position_ += n;
    lastLength_ = n;
    return true;
}

const char* ZoScanner::nextChar()
{
    const std::size_t at = position_;
    return readChar() ? text().data() + at : nullptr;
}

void ZoScanner::putBack()
{
    position_ -= std::min(lastLength_, position_);
    lastLength_ = 0;
    flags_ &= ~ZoScanFlags::AtEnd;
}

unsigned char ZoScanner::peek(std::size_t n) const { return n == 0 ? 0 : byteAt(position_ + n - 1); }

bool ZoScanner::isIdentifierStart(std::size_t at) const
{
    return isLetterAt(text(), at, mode_) || singleByteIs(at, '_');
}

bool ZoScanner::isIdentifierChar(std::size_t at) const
{
    return isLetterOrDigitAt(text(), at, mode_) || singleByteIs(at, '_');
}

// True when the character at the offset is one of the set's characters.
bool ZoScanner::inSet(const ZoString& set, std::size_t at) const
{
    const std::size_t n = charAt(at);
    const std::string_view chars = set.view();
    if (n == 0 || chars.empty())
        return false;
    const std::string_view wanted = text().substr(at, n);
    for (std::size_t i = 0; i < chars.size(); i = nextCharOffset(chars, i, mode_)) {
        if (chars.substr(i, charLength(chars, i, mode_)) == wanted)
            return true;
    }
    return false;
}

// ---- Tokens

void ZoScanner::fill(ZoToken& token, std::size_t start, std::size_t length, std::int32_t type)
{
    token.attach(this);
    token.set(text().substr(start, length), mode_);
    token.type_ = type;
    token.offset_ = start;
}

// The quote has been read; reads up to the closing quote, a doubled quote being part of the text.
bool ZoScanner::readQuoted(char quote)
{
    while (readChar()) {
        if (lastLength_ != 1 || text()[position_ - 1] != quote)
            continue;
        if (!singleByteIs(position_, quote))
            return true;
        ++position_;  // the doubled quote
    }
    return false;
}

// The opening character has been read; reads up to the matching closing one.
std::int32_t ZoScanner::readGroup(char open, char close)
{
    std::size_t depth = 1;
    while (readChar()) {
        if (lastLength_ != 1)
            continue;
        const char c = text()[position_ - 1];
        if (isQuoteChar(c)) {
            if (!readQuoted(c))
                return ZoTokenType::Unterminated;
        } else if (c == open) {
            ++depth;
        } else if (c == close && --depth == 0) {
            return ZoTokenType::Quoted;
        }
    }
    return ZoTokenType::Unterminated;
}

// "--" runs to the line feed, which is read but is not part of the token; "/*" runs up to and
// including "*/". Either may run to the end of the text.
void ZoScanner::readComment(std::size_t start, ZoToken& token)
{
    const bool line = text()[start] == '-';
    position_ = start + 2;
    std::size_t end = text().size();
    while (readChar()) {
        if (lastLength_ != 1)
            continue;
        const char c = text()[position_ - 1];
        if (line && c == '\n') {
            end = position_ - 1;
            break;
        }
        if (!line && c == '*' && singleByteIs(position_, '/')) {
            end = ++position_;
            break;
        }
    }
    fill(token, start, end - start, ZoTokenType::Comment);
}

std::int32_t ZoScanner::classify(std::size_t start, ZoTokenMode tokenMode)
{
    const bool single = lastLength_ == 1;
    const unsigned char c = byteAt(start);
    if (tokenMode == ZoTokenMode::Value && !(single && isValueStop(c)))
        return ZoTokenType::Value;
    if (tokenMode == ZoTokenMode::Name && (isIdentifierStart(start) || (single && c == '#')))
        return ZoTokenType::Name;
    if (isIdentifierStart(start) || inSet(identifierStarts_, start))
        return ZoTokenType::Identifier;
    if (!single)
        return ZoTokenType::Other;
    if (c >= '0' && c <= '9')
        return ZoTokenType::Number;
    if (c == '.' && (flags_ & ZoScanFlags::DotNumbers) && isDigitAt(position_))
        return ZoTokenType::DotNumber;
    if (c == '(' && singleByteIs(position_, '+') && singleByteIs(position_ + 1, ')')) {
        position_ += 2;
        return ZoTokenType::OuterJoin;
    }
    const unsigned char next = charAt(position_) == 1 ? byteAt(position_) : 0;
    bool two = false;
    const std::int32_t code = operatorCode(c, next, two);
    if (code == 0)
        return ZoTokenType::Other;
    position_ += two ? 1 : 0;
    return code;
}

// Extends identifiers, names, values and numbers over the characters that belong to them.
std::int32_t ZoScanner::extend(std::int32_t type)
{
    for (;;) {
        const std::size_t at = position_;
        if (!readChar())
            return type;  // a token that runs to the end keeps its type
        const bool single = lastLength_ == 1;
        const unsigned char c = byteAt(at);
        bool belongs = false;
        switch (type) {
        case ZoTokenType::Identifier: belongs = isIdentifierChar(at) || inSet(identifierChars_, at); break;
        case ZoTokenType::Name:
            belongs = isIdentifierChar(at) || inSet(identifierChars_, at) || (single && (c == '#' || c == '$'));
            break;
        case ZoTokenType::Value: belongs = c > ' ' && !(single && isValueStop(c)); break;
        case ZoTokenType::Number:
            if (single && c == '.' && (flags_ & ZoScanFlags::DotNumbers)) {
                type = ZoTokenType::DotNumber;
                belongs = true;
            } else {
                belongs = isDigitAt(at);
            }
            break;
        case ZoTokenType::DotNumber: belongs = isDigitAt(at); break;
        default: break;
        }
        if (!belongs) {
            putBack();
            return type == ZoTokenType::DotNumber ? ZoTokenType::Number : type;
        }
    }
}

void ZoScanner::nextToken(ZoToken& token, ZoTokenMode tokenMode)
{
    const std::string_view t = text();
    position_ = std::min(position_, t.size());
    while (isSpaceAt(t, position_, mode_) && !inSet(identifierStarts_, position_))
        position_ += charAt(position_);
    const std::size_t start = position_;
    if (!readChar()) {
        fill(token, start, 0, ZoTokenType::End);
        return;
    }
    const bool single = lastLength_ == 1;
    const char c = t[start];
    std::int32_t type;
    if (single && isQuoteChar(c)) {
        type = readQuoted(c) ? ZoTokenType::Quoted : ZoTokenType::Unterminated;
    } else if (single && c == '(' && (flags_ & ZoScanFlags::ParenGroups)) {
        type = readGroup('(', ')');
    } else if (single && c == '{' && (flags_ & ZoScanFlags::BraceGroups)) {
        type = readGroup('{', '}');
    } else if (single && (flags_ & ZoScanFlags::Comments) &&
               ((c == '-' && singleByteIs(position_, '-')) || (c == '/' && singleByteIs(position_, '*')))) {
        readComment(start, token);
        return;
    } else {
        type = classify(start, tokenMode);
        if (type == ZoTokenType::Identifier || type == ZoTokenType::Name || type == ZoTokenType::Value ||
            type == ZoTokenType::Number || type == ZoTokenType::DotNumber)
            type = extend(type);
    }
    fill(token, start, position_ - start, type);
}

void ZoScanner::valueUntil(ZoToken& token, char delimiter)
{
    const std::string_view t = text();
    position_ = std::min(position_, t.size());
    while (isSpaceAt(t, position_, mode_))
        position_ += charAt(position_);
    const std::size_t start = position_;
    if (position_ >= t.size()) {
        flags_ |= ZoScanFlags::AtEnd;
        fill(token, start, 0, ZoTokenType::End);
        return;
    }
    if (singleByteIs(start, delimiter)) {
        fill(token, start, 0, ZoTokenType::Empty);
        return;
    }
    std::int32_t type = ZoTokenType::ValueUntil;
    char quote = '\0';  // the quote of the section being read, 0 outside quotes
    while (readChar()) {
        if (lastLength_ != 1)
            continue;
        const char c = t[position_ - 1];
        if (quote) {
            // Only the quote that opened a section closes it: other quote characters inside are
            // text, so 'say "hi"' does not run on over the delimiters after it.
            if (c == quote)
                quote = '\0';
        } else if (c == delimiter) {
            putBack();
            break;
        } else if (isQuoteChar(c)) {
            quote = c;
        } else if ((c == '(' && (flags_ & ZoScanFlags::ParenGroups)) ||
                   (c == '{' && (flags_ & ZoScanFlags::BraceGroups))) {
            if (readGroup(c, c == '(' ? ')' : '}') == ZoTokenType::Unterminated) {
                type = ZoTokenType::Unterminated;
                break;
            }
        }
    }
    if (quote)
        type = ZoTokenType::Unterminated;
    fill(token, start, trimmedLength(t.substr(start, position_ - start), mode_), type);
}

bool ZoScanner::bracedValue(ZoToken& token)
{
    const std::string_view t = text();
    position_ = std::min(position_, t.size());
    while (isSpaceAt(t, position_, mode_))
        position_ += charAt(position_);
    const std::size_t start = position_;
    if (!singleByteIs(start, '{'))
        return false;
    ++position_;
    std::int32_t type = ZoTokenType::Unterminated;
    while (readChar()) {
        if (lastLength_ != 1 || t[position_ - 1] != '}')
            continue;
        if (!singleByteIs(position_, '}')) {
            type = ZoTokenType::Quoted;
            break;
        }
        ++position_;  // "}}" stands for "}"
    }
    fill(token, start, position_ - start, type);
    return true;
}

bool ZoScanner::matchKeywords(ZoToken& token, std::string_view words, ZoTokenMode tokenMode)
{
    std::size_t cut = words.find(' ');
    if (!token.equalsNoCase(words.substr(0, cut))) {
        setPosition(token.end());
        return false;
    }
    ZoToken next;
    std::size_t last = token.end();
    while (cut != std::string_view::npos) {
        words.remove_prefix(cut + 1);
        cut = words.find(' ');
        nextToken(next, tokenMode);
        if (next.type() == ZoTokenType::End || !next.equalsNoCase(words.substr(0, cut))) {
            setPosition(token.end());
            return false;
        }
        last = next.end();
    }
    token.set(text().substr(token.offset(), last - token.offset()), mode_);
    return true;
}

bool ZoScanner::matchAnyKeywords(ZoToken& token, std::initializer_list<std::string_view> sequences,
                                 ZoTokenMode tokenMode)
{
    for (std::string_view words : sequences) {
        if (matchKeywords(token, words, tokenMode))
            return true;
    }
    return false;
}

// ---- Editing

int ZoScanner::replaceToken(ZoToken& token, std::string_view replacement)
{
    if (!source_) {
        raiseError(kMsgBufferNotOwned);
        return 1;
    }
    const std::size_t size = source_->length();
    const std::size_t start = std::min(token.offset(), size);
    const std::size_t oldLength = std::min(token.length(), size - start);
    if (source_->replace(start, oldLength, replacement))
        return 1;
    text_ = source_->text();
    length_ = source_->length();
    rebaseTokens(token, start, oldLength, replacement.size());
    return 0;
}

// Offsets after the replaced bytes move by the difference of the lengths, offsets inside them go
// to the end of the replacement; the replaced token becomes the replacement. Every token then
// points into the source's current text.
void ZoScanner::rebaseTokens(ZoToken& replaced, std::size_t start, std::size_t oldLength, std::size_t newLength)
{
    const std::size_t oldEnd = start + oldLength;
    auto mapEnd = [&](std::size_t p) {
        if (p <= start)
            return p;
        return p >= oldEnd ? p - oldLength + newLength : start + newLength;
    };
    // A token that starts where an insertion is made follows the inserted text.
    auto mapStart = [&](std::size_t p) { return p == start && oldLength == 0 ? start + newLength : mapEnd(p); };
    const std::string_view t = text();
    for (ZoToken* token = tokens_; token; token = token->next_) {
        std::size_t from = start;
        std::size_t to = start + newLength;
        if (token != &replaced) {
            from = std::min(mapStart(token->offset_), t.size());
            to = std::max(from, std::min(mapEnd(token->end()), t.size()));
        }
        token->offset_ = from;
        token->set(t.substr(from, to - from), mode_);
    }
    position_ = std::min(mapEnd(position_), t.size());
    lastLength_ = 0;
}
