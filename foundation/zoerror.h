// foundation/zoerror.h
//
// Diagnostic records and lists. Code that detects a problem posts a ZoError to the calling
// thread's current ZoErrorList (slot 0 of its ZoThreadInfo), fills the text's numbered markers
// and returns its ordinary failure code; it never tests what posting returned, because a record
// that could not be kept comes back as the static inert record, on which every operation is a
// no-op. The call brackets make a handle's list current and sort it when the call ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/zoencoding.h"
#include "foundation/zomarkers.h"
#include "foundation/zoobject.h"

class ZoErrorList;

class ZoError : public ZoNode {
public:
    enum Flag : std::uint32_t {
        kWarning = 1,
        kStatic = 2,
        kOutOfMemory = 4,
        kInert = 8
    };
    enum class StaticKind {
        OutOfMemory = 1,
        Inert = 2
    };

    explicit ZoError(StaticKind kind);
    // Narrow text read in the given encoding; a text that does not convert stays partial.
    ZoError(std::uint32_t messageId, std::string_view text, ZoTextEncoding encoding, bool warning,
            std::uint16_t stateIndex, std::int32_t nativeError);
    ZoError(std::uint32_t messageId, std::u16string_view text, bool warning, std::uint16_t stateIndex,
            std::int32_t nativeError);

    // The diagnostics order: row first, then 08S01 and 01S01, then errors before warnings, then the
    // SQLSTATE group (classes 03-HZ, IM, the rest). Records of one group and kind compare equal, so
    // a stable sort keeps their posting order.
    int compare(const ZoObject& other) const override;

    // The message as narrow text (UTF-8 when the parameter encoding is UTF-8, else ANSI); valid
    // until the next call or the record's end.
    const char* messageText();
    // The explicit SQLSTATE, empty when none is set.
    const char* sqlState();
    // The SQLSTATE that decides the order and that applications see.
    std::string_view effectiveSqlState() const;
    void setSqlState(std::string_view state);

    ZoError* makeWarning();
    ZoError* appendText(const char* text);  // bytes widened, no code-page conversion
    ZoError* appendTextW(std::u16string_view text);

    // Each fills the next numbered marker and returns the record to continue the chain with.
    ZoError* addTextParam(std::string_view text);
    ZoError* addTextParamInEncoding(std::string_view text, ZoTextEncoding encoding);
    ZoError* addTextParamW(std::u16string_view text);
    ZoError* addUnsignedParam(std::uint32_t value);
    ZoError* addIntParam(std::int32_t value);

    std::uint32_t messageId() const { return messageId_; }
    std::uint16_t stateIndex() const { return stateIndex_; }
    // Like every other change, these leave the static records alone: the whole process shares
    // them, and the out-of-memory record must keep reporting HY001.
    void setStateIndex(std::uint16_t index)
    {
        if (!isStatic())
            stateIndex_ = index;
    }
    std::int32_t nativeError() const { return nativeError_; }
    const std::u16string& text() const { return text_; }
    std::int32_t rowNumber() const { return row_; }
    std::int32_t columnNumber() const { return column_; }
    void setRowNumber(std::int32_t row)
    {
        if (!isStatic())
            row_ = row;
    }
    void setColumnNumber(std::int32_t column)
    {
        if (!isStatic())
            column_ = column;
    }
    // The encoding messageText() answers in: that of the record's text parameters when they are
    // UTF-8 or in a code page of their own, else the ANSI code page.
    ZoTextEncoding narrowEncoding() const { return narrowModeOf(paramEncoding_); }
    // The encoding a UTF-8 text parameter that is not valid UTF-8 is read in: the ANSI code page
    // unless the record's list belongs to a connection with a code page of its own.
    void setFallbackEncoding(ZoTextEncoding encoding)
    {
        if (!isStatic())
            fallbackEncoding_ = encoding;
    }
    ZoErrorList* owner() const { return owner_; }
    std::uint32_t flags() const { return flags_; }
    bool isWarning() const { return flags_ & kWarning; }
    bool isStatic() const { return flags_ & kStatic; }
    bool isOutOfMemory() const { return flags_ & kOutOfMemory; }
    bool isInert() const { return flags_ & kInert; }
    void resetParameterCounter() { paramCount_ = 0; }

    // The two records shared by the whole process; never changed after they are made.
    static ZoError& staticOutOfMemory() noexcept;
    static ZoError& staticInert() noexcept;

private:
    friend class ZoErrorList;
    ZoError* fillMarker(ZoMarkerKind kind, std::u16string_view value);
    template <class Number>
    ZoError* addNumberParam(Number value);

    ZoErrorList* owner_ = nullptr;
    std::int32_t nativeError_ = 0;
    std::uint32_t messageId_ = 0;
    std::uint16_t stateIndex_ = 0;
    ZoTextEncoding paramEncoding_ = ZoTextEncoding::Utf8;
    ZoTextEncoding fallbackEncoding_ = ZoTextEncoding::Ansi;
    std::u16string text_;
    unsigned paramCount_ = 0;
    bool templateFailed_ = false;
    char narrowState_[6] = {};
    char explicitState_[6] = {};
    std::int32_t row_ = -1;
    std::int32_t column_ = -1;
    std::uint32_t flags_ = 0;
    std::string narrowCopy_;
};

class ZoErrorList : public ZoObject {
public:
    explicit ZoErrorList(void* owner = nullptr);
    ~ZoErrorList() override;
    ZoErrorList(const ZoErrorList&) = delete;
    ZoErrorList& operator=(const ZoErrorList&) = delete;

    // Factories: the framework's list overrides them, so foundation code that posts through the
    // current list makes the framework's records. Null after reporting out of memory.
    virtual ZoError* outOfMemoryError();
    virtual ZoError* nullError();
    virtual ZoError* createErrorW(std::uint32_t messageId, std::u16string_view text, bool warning,
                                  std::uint16_t stateIndex, std::int32_t nativeError);
    virtual ZoError* createError(std::uint32_t messageId, std::string_view text, ZoTextEncoding encoding, bool warning,
                                 std::uint16_t stateIndex, std::int32_t nativeError);

    // Takes ownership: appends and counts the record, or deletes it and answers nullError().
    ZoError* post(ZoError* record);

    void clear();
    bool hasErrors() const { return errorCount_ != 0; }
    bool hasOnlyWarnings() const { return warningCount_ != 0 && errorCount_ == 0; }
    std::uint32_t errorCount() const { return errorCount_; }
    std::uint32_t warningCount() const { return warningCount_; }
    bool inOutOfMemoryState() const { return outOfMemory_; }
    void enterOutOfMemoryState();

    std::size_t size() const { return records_.size(); }
    ZoError* last();
    ZoError* removeLast();  // the caller owns what comes back (unless static)
    void moveLastTo(std::size_t index);
    ZoError* first();
    ZoError* next();
    ZoError* at(std::size_t index);
    void makeWarningsAfter(std::size_t index);
    // Stable: records of one group keep the order in which they were posted.
    void sort();

    void* owner() const { return owner_; }

private:
    friend class ZoError;
    std::vector<ZoError*> records_;
    std::uint32_t errorCount_ = 0;
    std::uint32_t warningCount_ = 0;
    void* owner_ = nullptr;
    std::size_t cursor_ = 0;
    bool outOfMemory_ = false;
};

// The calling thread's current list, null when none is pushed.
ZoErrorList* currentErrorList() noexcept;

// Makes a list current for a scope and restores the previous one when the scope ends. The
// previous list is kept here, on the pushing thread's stack, never in the list itself.
class ZoErrorListScope {
public:
    explicit ZoErrorListScope(ZoErrorList* list) noexcept;
    ~ZoErrorListScope() { pop(); }
    ZoErrorListScope(const ZoErrorListScope&) = delete;
    ZoErrorListScope& operator=(const ZoErrorListScope&) = delete;
    // Restores the previous list now; later calls do nothing.
    void pop() noexcept;

private:
    ZoErrorList* previous_;
    bool active_ = true;
};

void* currentErrorOwner() noexcept;
ZoError* lastError() noexcept;
// Posts a record made by a factory of the current list; the inert record when none can be kept.
ZoError* addErrorToThreadList(ZoError* record) noexcept;
ZoError* raiseError(std::uint32_t messageId) noexcept;
ZoError* raiseWarning(std::uint32_t messageId) noexcept;
ZoError* appendErrorText(std::uint32_t messageId) noexcept;
ZoError* appendLastErrorTextW(std::u16string_view text) noexcept;
ZoError* appendNthErrorText(std::uint32_t messageId, std::size_t index) noexcept;
void discardLastError() noexcept;
