// foundation/zoscanner.h
//
// The tokenizer of SQL text, escape clauses and attribute lists. ZoScanner cuts narrow text into
// ZoTokens without copying: a token is a view into the scanned text with a type and the offset at
// which it starts. Scanning steps by whole characters of the text's encoding mode and never reads
// past the end, also not in unterminated literals, groups and comments. A scanner made over an
// editable ZoString can replace a token in it; every token the scanner filled is then re-pointed
// at the string's new text by its offset, so no token is left pointing into a moved buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "foundation/zostring.h"

// Token types; any other type is an operator: its character's code, or for two characters the
// first one's code times 256 plus the second's (zoOperator).
struct ZoTokenType {
    enum : std::int32_t {
        Empty = 0,  // valueUntil met the delimiter first
        End = 1,  // an empty view at the end of the text
        Identifier = 2,
        Quoted = 3,  // a quoted literal with its quotes, or a group with its brackets
        Unterminated = 4,  // a literal or group that the end of the text cut off
        Number = 5,
        Value = 6,  // value mode
        Name = 7,  // name mode
        ValueUntil = 8,  // valueUntil
        DotNumber = 9,  // a number with or starting with "." that runs to the end of the text
        Other = 10,  // any other single character
        Comment = 11,  // with ZoScanFlags::Comments
        OuterJoin = 12,  // "(+)"
    };
};

constexpr std::int32_t zoOperator(char first, char second = '\0')
{
    return second ? static_cast<unsigned char>(first) * 256 + static_cast<unsigned char>(second)
                  : static_cast<unsigned char>(first);
}

struct ZoScanFlags {
    enum : std::uint32_t {
        BraceGroups = 0x1,  // "{" opens a group up to the matching "}", one token
        ParenGroups = 0x2,  // "(" opens a group up to the matching ")", one token
        Comments = 0x4,  // "--" and "/*" comments are tokens of type Comment
        DotNumbers = 0x10,  // "." followed by a digit starts a number, "." continues one (default)
        AtEnd = 0x20,  // a read met the end of the text (cleared when a character is put back)
    };
};

enum class ZoTokenMode {
    Normal = 0,
    Value = 1,
    Name = 2
};

class ZoScanner;

class ZoToken : public ZoSubString {
public:
    ZoToken() = default;
    ~ZoToken() override;
    ZoToken(const ZoToken& other);
    ZoToken& operator=(const ZoToken& other);
    // Length, text, mode, type and offset of the other token.
    void copyFrom(const ZoToken& other) { *this = other; }

    std::int32_t type() const { return type_; }
    std::size_t offset() const { return offset_; }
    std::size_t end() const { return offset_ + length_; }
    // True for a token of one character that is this byte.
    bool isChar(char byte) const { return length_ == 1 && text_[0] == byte; }

private:
    friend class ZoScanner;
    void attach(ZoScanner* scanner);
    void detach();

    std::int32_t type_ = ZoTokenType::Empty;
    std::size_t offset_ = 0;
    ZoScanner* scanner_ = nullptr;  // the scanner that re-bases this token, not owned
    ZoToken* previous_ = nullptr;
    ZoToken* next_ = nullptr;
};

class ZoScanner : public ZoObject {
public:
    explicit ZoScanner(ZoTextEncoding mode = ZoTextEncoding::Ansi);
    ZoScanner(const char* text, std::size_t length, ZoTextEncoding mode = ZoTextEncoding::Ansi);
    explicit ZoScanner(const char* text, ZoTextEncoding mode = ZoTextEncoding::Ansi);  // NUL-terminated
    explicit ZoScanner(const ZoSubString& text);  // read only
    explicit ZoScanner(ZoString& source);  // the string becomes the editable source
    ~ZoScanner() override;
    ZoScanner(const ZoScanner&) = delete;
    ZoScanner& operator=(const ZoScanner&) = delete;

    // Scans a new text from its start, without editable source; tokens filled so far keep
    // pointing into the old text.
    void setText(std::string_view text, ZoTextEncoding mode);
    // ASCII quote characters; 0 disables one (defaults: apostrophe, quotation mark, backquote).
    void setQuoteChars(char first, char second, char third);
    bool isQuoteChar(char byte) const;
    // Characters that may also start an identifier, or follow in one; 0 or 1 (out of memory).
    int addIdentifierStartChars(std::string_view chars);
    int addIdentifierChars(std::string_view chars);
    std::uint32_t flags() const { return flags_; }
    void setFlags(std::uint32_t flags) { flags_ |= flags; }
    void clearFlags(std::uint32_t flags) { flags_ &= ~flags; }

    void nextToken(ZoToken& token, ZoTokenMode tokenMode = ZoTokenMode::Normal);
    // Everything up to the delimiter outside quotes and groups, trailing white space cut; the
    // delimiter stays unread. Unterminated quotes or groups give type Unterminated.
    void valueUntil(ZoToken& token, char delimiter);
    // An attribute value in braces at the position (after white space): "{" up to the "}" that
    // is not doubled, braces included; "}}" inside stands for "}". False, with only the white
    // space read, when no "{" follows. Type Quoted, or Unterminated at the end of the text.
    bool bracedValue(ZoToken& token);
    // "ORDER BY": the token and the tokens that follow equal the words (case ignored); the token
    // is then extended over them. Otherwise the position goes back to just after the token.
    bool matchKeywords(ZoToken& token, std::string_view words, ZoTokenMode tokenMode = ZoTokenMode::Normal);
    bool matchAnyKeywords(ZoToken& token, std::initializer_list<std::string_view> sequences,
                          ZoTokenMode tokenMode = ZoTokenMode::Normal);
    // Replaces the token's bytes in the editable source; scanning goes on after the replacement.
    // 0, or 1 after the diagnostic (kMsgBufferNotOwned without an editable source or a buffer it may grow).
    int replaceToken(ZoToken& token, std::string_view replacement);
    int removeToken(ZoToken& token) { return replaceToken(token, {}); }

    // The character at the position, which moves past it; null at the end (flag AtEnd set).
    const char* nextChar();
    // Moves back over the last character nextChar read.
    void putBack();
    // The byte n - 1 places after the position; 0 beyond the text.
    unsigned char peek(std::size_t n) const;
    bool isIdentifierStart(std::size_t at) const;
    bool isIdentifierChar(std::size_t at) const;

    std::string_view text() const { return source_ ? source_->view() : std::string_view(text_, length_); }
    ZoTextEncoding mode() const { return mode_; }
    std::size_t position() const { return position_; }
    void setPosition(std::size_t position);

private:
    friend class ZoToken;
    bool readChar();
    std::size_t charAt(std::size_t at) const;
    unsigned char byteAt(std::size_t at) const;
    bool singleByteIs(std::size_t at, char byte) const;
    bool isDigitAt(std::size_t at) const;
    bool inSet(const ZoString& set, std::size_t at) const;
    bool readQuoted(char quote);
    std::int32_t readGroup(char open, char close);
    void readComment(std::size_t start, ZoToken& token);
    std::int32_t classify(std::size_t start, ZoTokenMode tokenMode);
    std::int32_t extend(std::int32_t type);
    void fill(ZoToken& token, std::size_t start, std::size_t length, std::int32_t type);
    void detachTokens();
    void rebaseTokens(ZoToken& replaced, std::size_t start, std::size_t oldLength, std::size_t newLength);

    const char* text_ = nullptr;
    std::size_t length_ = 0;
    char quotes_[3] = {'\'', '"', '`'};
    std::size_t position_ = 0;
    ZoString* source_ = nullptr;  // the editable source, not owned
    ZoString identifierStarts_;
    ZoString identifierChars_;
    ZoTextEncoding mode_;
    std::size_t lastLength_ = 0;
    std::uint32_t flags_ = ZoScanFlags::DotNumbers;
    ZoToken* tokens_ = nullptr;  // the tokens this scanner filled, for re-basing
};
