// testserver/tstoken.h
//
// The tokenizer of Informix SQL text as the driver sends it: words, "double-quoted" and
// 'single-quoted' texts, numbers, the ? marker and symbols. Comments (-- to the end of the line,
// /* */ and { }) are dropped. Every token keeps its byte offset, so errors found in a rewritten
// text can point into the text the client sent.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ifxtest {

struct Token {
    enum class Kind {
        Word,
        Quoted,
        String,
        Number,
        Marker,
        Symbol
    };
    Kind kind = Kind::Symbol;
    std::size_t offset = 0;  // into the original text
    std::size_t length = 0;
    std::string text;  // Word: lower case; Quoted and String: the content, quotes undoubled;
        // others: as written
    bool is(std::string_view word) const { return kind == Kind::Word && text == word; }
    bool sym(std::string_view s) const { return kind == Kind::Symbol && text == s; }
};

// False with the offset of the fault for an unterminated quote or comment.
bool tokenize(std::string_view sql, std::vector<Token>& out, std::size_t& faultOffset);

// The text between two tokens of the original, as written.
std::string sourceBetween(std::string_view sql, const Token& first, const Token& last);

// A name as a "delimited identifier" and a text as a 'string literal', quotes doubled.
std::string quoteName(std::string_view name);
std::string quoteString(std::string_view text);

}  // namespace ifxtest
