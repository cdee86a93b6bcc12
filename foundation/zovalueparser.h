// foundation/zovalueparser.h
//
// ZoValueParser reads a list of keyword-value attributes (an ODBC connection string, or the
// NUL-separated attribute list of data-source setup) into a case-insensitive dictionary in list
// order. Lookups mark attributes as used, so the ones nobody read can be reported. Keys and values
// are copies: the parsed text need not outlive the parser. A value in braces ({a;b}, "}}" standing
// for "}") is stored without them and marked as standing as it is (no later unquoting), and
// toConnectString writes back in braces every value that needs them, so that the same parser
// reads the string back to the same values.
//
// Settings of the callers: connection strings of SQLDriverConnect and of the failover attempts
// (";", quote characters off, "_.()" added to the keyword characters); SQLBrowseConnect (";",
// default quotes); data-source setup (separator NUL: quotes and braces are off for it, so an
// apostrophe in a description never swallows the attributes after it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/zodict.h"
#include "foundation/zoscanner.h"

class ZoValueParser : public ZoObject {
public:
    // Brace values are on for ";" lists; quote characters are off for NUL-separated lists.
    ZoValueParser(std::string_view text, char separator, bool allowDuplicates,
                  ZoTextEncoding mode = ZoTextEncoding::Ansi);
    ZoValueParser(const ZoSubString& text, char separator, bool allowDuplicates)
        : ZoValueParser(text.view(), separator, allowDuplicates, text.mode())
    {
    }

    void setQuoteChars(char first, char second, char third) { scanner_.setQuoteChars(first, second, third); }
    // The characters may start and continue keywords; 0 or 1 (out of memory).
    int addIdentifierChars(std::string_view chars);
    void setBraceValues(bool on) { braces_ = on; }

    // Reads the whole text: 0, or 1 after kMsgAttributeListSyntax (with kMsgAttributeListRepeatedKey
    // appended for a repeated key where duplicates are not allowed); the attributes read before
    // the error stay.
    int parse();

    bool hasKey(std::string_view key) const { return dict_.contains(key); }
    // The value, its attribute marked as used; null when absent.
    const std::string* takeValue(std::string_view key);
    // The value under the key, else under the alternative key (null when neither); 1 after
    // kMsgAttributeListSyntax with kMsgAttributeListBothKeys appended when both are given.
    // `asItStands` receives whether the value was braced (or set so).
    int takeEitherValue(std::string_view key, std::string_view altKey, const std::string*& value,
                        bool* asItStands = nullptr);
    std::size_t countUnused() const;
    // The key of the next attribute not marked used, from where the last call stopped; null at the end.
    const std::string* nextUnusedKey();
    int resetUsage();

    std::size_t count() const { return dict_.count(); }
    const std::string* keyAt(std::size_t index) const { return dict_.keyAt(index); }
    const std::string* valueAt(std::size_t index) const { return dict_.valueAt(index); }
    // True when the attribute's value was braced: it is taken as it stands, quotes and all.
    bool standsAsItIsAt(std::size_t index) const { return index < marks_.size() && marks_[index].asItStands; }

    // Replaces the value of the key, else of the alternative key (the key stays as it was
    // written), else appends the attribute; 0 or 1 (out of memory). `asItStands` marks the value
    // as a braced one.
    int setValue(std::string_view key, std::string_view value, std::string_view altKey = {}, bool asItStands = false);
    void deleteAttribute(std::string_view key);
    // The string becomes every attribute in list order, key "=" value, joined by the separator.
    int toConnectString(ZoString& out) const;

private:
    struct Mark {
        std::size_t offset;  // where the key stands in the parsed text
        bool used;
        bool asItStands;  // the value was braced
    };
    int readAttribute();
    int readValue(std::string& value, bool& braced);
    int syntaxError(std::size_t offset);
    bool isSeparator(const ZoToken& token) const { return token.isChar(separator_); }
    int add(std::string_view key, std::string_view value, std::size_t offset, bool asItStands);

    char separator_;
    ZoScanner scanner_;
    ZoSeqDictionary dict_{true};
    ZoToken token_;
    ZoTextEncoding mode_;
    std::vector<Mark> marks_;
    std::size_t nextUnused_ = 0;
    bool allowDuplicates_;
    bool braces_;
    int sourceState_ = 1;  // 1 neither DSN nor DRIVER seen, 2 DSN came first, 3 DRIVER came first
};

// True when a value must be written in braces to be read back as it is: it holds the separator,
// a brace, a quote character or "=", or begins or ends with white space.
bool connectValueNeedsBraces(std::string_view value, char separator, ZoTextEncoding mode);
// Appends the value as toConnectString writes it: as it is, or in braces with "}" doubled (a
// double-byte character that the end of the value cuts off is dropped: it would swallow the brace).
int appendConnectValue(ZoString& out, std::string_view value, char separator, ZoTextEncoding mode);
