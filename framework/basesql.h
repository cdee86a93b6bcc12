// framework/basesql.h
//
// BaseSqlString: the SQL text of one statement while it is prepared and rewritten, with what the
// later steps must know of it: the kind of statement, where its "?" markers stand, and where the
// FOR UPDATE and WHERE CURRENT OF clauses stand. The text is always an owned copy, so no edit
// ever writes into the application's buffer. Remembered positions are offsets, kept valid by
// replaceSubstring.
// Lives in framework/ because SQLNativeSql and SQLPrepare, framework operations, use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/zostring.h"

// BaseSqlStatementType, from the statement's verb.
struct BaseSqlStatementType {
    enum : int {
        Unclassified = 0,
        Alter = 1,
        Create = 2,
        Delete = 3,
        Drop = 4,
        Grant = 5,
        Insert = 6,
        Revoke = 7,
        Select = 8,  // also a text that begins with WITH
        Update = 9,
        XQuery = 10,
        Other = 11,
        Empty = 12,  // no verb
    };
};

// BaseSqlObjectType, from the word after the verb.
struct BaseSqlObjectType {
    enum : int {
        Table = 1,
        Index = 2,
        View = 3,
        Synonym = 4,
        Other = 5,
        None = 6,
    };
};

// The options of analyzeStatement.
struct BaseSqlAnalysis {
    enum : std::uint32_t {
        Markers = 0x1,  // record the marker offsets
        CurrentOf = 0x2,  // find WHERE CURRENT OF in an UPDATE or DELETE
        OrderByOrdinals = 0x80000000u,  // rewrite a SELECT's ORDER BY into select-list ordinals
    };
};

// A part of the text by offset, so that it survives the buffer moving.
struct BaseSqlSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool empty() const { return length == 0; }
};

class BaseSqlString : public ZoString {
public:
    explicit BaseSqlString(ZoTextEncoding mode = ZoTextEncoding::Ansi) : ZoString(mode) {}

    // The statement type, worked out on the first call only: later edits do not change it.
    // Comments ("--", "/* */" and Informix's "{ }") and "(" before the verb are passed over.
    int classifyStatement();
    // Records markers and clause positions (options of BaseSqlAnalysis) and may rewrite the
    // ORDER BY clause; `hiddenColumnCount` receives the select-list columns the rewrite added.
    // 0, or 1 after out of memory or a WHERE CURRENT OF without a cursor name (6051).
    int analyzeStatement(std::uint32_t options, std::uint16_t* hiddenColumnCount = nullptr);

    // " FOR UPDATE" at the end, remembered as the FOR UPDATE clause: 0 or 1.
    int appendForUpdate();
    // Cuts a recorded FOR UPDATE clause off (the offset stays recorded).
    void removeForUpdate();
    // Replaces the bytes of the span; the remembered spans and offsets follow the edit. 0 or 1.
    int replaceSubstring(BaseSqlSpan part, std::string_view text);
    int addMarkerOffset(std::size_t offset);
    // Keeps the first `count` marker offsets.
    void cutMarkerOffsets(std::size_t count)
    {
        if (count < markerOffsets_.size())
            markerOffsets_.resize(count);
    }
    // This (fresh) string becomes a copy of the other's text and of what the pipeline reads
    // later: type, markers, clause flags and positions, quote characters. 0 or 1.
    int copyFrom(const BaseSqlString& other);

    std::string_view textOf(BaseSqlSpan span) const { return view().substr(span.offset, span.length); }
    int statementType() const { return statementType_; }
    int objectType() const { return objectType_; }
    BaseSqlSpan verb() const { return verb_; }
    BaseSqlSpan object() const { return object_; }
    BaseSqlSpan cursorName() const { return cursorName_; }
    const std::vector<std::size_t>& markerOffsets() const { return markerOffsets_; }
    // The characters that quote a token while the text is analysed (0: none).
    void setQuoteChars(char first, char second, char third);

    // 0 = none. forUpdateOffset is where FOR starts; currentOfOffset where CURRENT starts,
    // currentOfLength runs from there to the end of the cursor name.
    std::size_t forUpdateOffset = 0;
    std::size_t currentOfOffset = 0;
    std::size_t currentOfLength = 0;
    bool hasGroupBy = false;
    bool hasUnion = false;
    bool hasIntersect = false;
    bool hasHaving = false;
    bool multipleTables = false;
    bool hasWith = false;
    bool hasCompute = false;

private:
    int statementType_ = BaseSqlStatementType::Unclassified;
    int objectType_ = 0;
    BaseSqlSpan verb_;
    BaseSqlSpan object_;
    BaseSqlSpan cursorName_;
    std::vector<std::size_t> markerOffsets_;
    char quoteChars_[3] = {'\'', '"', '`'};
};
