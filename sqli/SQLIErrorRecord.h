// sqli/SQLIErrorRecord.h
//
// The errors of an SQLI session: every server error element, refused login and client-side
// failure becomes an SQLIErrorRecord filed in the session's SQLIErrorHandler, newest first; the
// Informix driver takes them out oldest first and posts them. When memory is short a shared
// fallback record comes back instead, unfiled; nothing ever changes a fallback record, so
// callers may set a parameter text on whatever record they get.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/zoencoding.h"
#include "foundation/zoobject.h"
#include "sqli/UxSQLI.h"

class SQLIErrorRecord : public ZoObject {
public:
    static constexpr std::size_t kTextLimit = 4095;

    SQLIErrorRecord(std::uint32_t messageId, std::int32_t sqlcode, std::uint16_t errorPosition, int list);
    ~SQLIErrorRecord() override;
    SQLIErrorRecord(const SQLIErrorRecord&) = delete;
    SQLIErrorRecord& operator=(const SQLIErrorRecord&) = delete;

    // The sqlcode a client message id stands for: 10600 - id for ids 10601 to 37602, else 0.
    static std::int32_t sqlcodeOfMessageId(std::uint32_t messageId);
    // The message id of a server sqlcode: 10600 - sqlcode.
    static std::uint32_t messageIdOfSqlcode(std::int32_t sqlcode);

    std::uint32_t messageId() const { return messageId_; }
    std::int32_t sqlcode() const { return sqlcode_; }
    // A 1-based offset into the refused statement text; 0 for client-side errors.
    std::uint16_t errorPosition() const { return errorPosition_; }
    int list() const { return list_; }
    SQLIErrorRecord* next() const { return next_; }
    // Null when the record has none.
    const char* parameterText() const { return parameter_; }
    bool isFallback() const { return fallback_; }

    // 0, or SQLI_NO_MEMORY when the copy cannot be made (the previous text is gone either way).
    // Does nothing on a fallback record.
    SQLIResult setParameterText(std::string_view text);
    SQLIErrorRecord* withParameterText(std::string_view text)
    {
        setParameterText(text);
        return this;
    }

    // The message: the text of the message id with the parameter text put in at its "%s1" (or
    // "%s") marker; without a text for the id, the sqlcode in decimal followed by ": " and the
    // parameter text when there is one. At most kTextLimit bytes; empty when memory is short.
    // The parameter is a name the client sent (a user, a table) and stays in the bytes it came
    // in, so the text around it is made in the same `encoding`: the connection's.
    std::string messageText(ZoTextEncoding encoding = ZoTextEncoding::Ansi) const;

    // The three records that stand in for records that could not be made.
    static SQLIErrorRecord& handlerFallback() noexcept;
    static SQLIErrorRecord& sessionFallback() noexcept;
    static SQLIErrorRecord& statementFallback() noexcept;

private:
    friend class SQLIErrorHandler;
    struct FallbackTag {};

public:
    // Only the fallback accessors can name the tag.
    SQLIErrorRecord(FallbackTag, std::uint32_t messageId);

private:
    std::uint32_t messageId_;
    SQLIErrorRecord* next_ = nullptr;
    int list_;
    char* parameter_ = nullptr;
    std::int32_t sqlcode_;
    std::uint16_t errorPosition_;
    bool fallback_ = false;
};

// Two lists of records (0 and 1), each newest first. The client files into list 0 only.
class SQLIErrorHandler : public ZoObject {
public:
    SQLIErrorHandler() = default;
    ~SQLIErrorHandler() override { clearAll(); }
    SQLIErrorHandler(const SQLIErrorHandler&) = delete;
    SQLIErrorHandler& operator=(const SQLIErrorHandler&) = delete;

    // Files a client error; its sqlcode comes from the id. Never null: the handler's fallback
    // record (not filed) when memory is short.
    SQLIErrorRecord* addError(std::uint32_t messageId, std::uint16_t errorPosition = 0, int list = 0);
    // Files a server error under 10600 - sqlcode, keeping the sqlcode itself and the text.
    SQLIErrorRecord* addServerError(std::int32_t sqlcode, std::uint16_t errorPosition, std::string_view parameterText,
                                    int list = 0);

    SQLIErrorRecord* latestRecord(int list = 0) const;
    SQLIErrorRecord* oldestRecord(int list = 0) const;
    // 1 when a record was unlinked and destroyed, 0 when the list was empty.
    int removeLatest(int list = 0);
    int removeOldest(int list = 0);
    int clearList(int list);
    void clearAll();
    std::size_t count(int list = 0) const;

private:
    SQLIErrorRecord* file(SQLIErrorRecord* record, int list);
    static int index(int list) { return list == 1 ? 1 : 0; }

    SQLIErrorRecord* newest_[2] = {nullptr, nullptr};
};
