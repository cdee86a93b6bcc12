// sqli/SQLIErrorRecord.cpp
//
// Error records and their handler. A record keeps the sqlcode it was made with, so a server
// code far below the client's id range survives; the message text is built when asked for and
// never cached, which keeps the shared fallback records unchanged under every thread.
#include "resources/tzmessageids.h"
#include "sqli/SQLIErrorRecord.h"

#include <charconv>
#include <new>

#include "foundation/zomemory.h"
#include "foundation/zomessages.h"
#include "foundation/zostatic.h"
#include "foundation/zotextconv.h"

namespace {
constexpr std::uint32_t kFirstDerivedId = 10601;
constexpr std::uint32_t kLastDerivedId = 37602;

// Cuts a text to the limit without splitting a UTF-8 sequence.
void cutToLimit(std::string& text)
{
    if (text.size() <= SQLIErrorRecord::kTextLimit)
        return;
    std::size_t cut = SQLIErrorRecord::kTextLimit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
}

// Puts the parameter in at the first "%s1", or else the first "%s"; any other "%" stays as it
// stands, so a stray "%" in a text cannot read a missing argument.
void insertParameter(std::string& text, std::string_view parameter)
{
    std::size_t at = text.find("%s1");
    std::size_t width = 3;
    if (at == std::string::npos) {
        at = text.find("%s");
        width = 2;
    }
    if (at != std::string::npos)
        text.replace(at, width, parameter);
}
}  // namespace

// ---- SQLIErrorRecord

SQLIErrorRecord::SQLIErrorRecord(std::uint32_t messageId, std::int32_t sqlcode, std::uint16_t errorPosition, int list)
    : messageId_(messageId), list_(list == 1 ? 1 : 0), sqlcode_(sqlcode), errorPosition_(errorPosition)
{
}

SQLIErrorRecord::SQLIErrorRecord(FallbackTag, std::uint32_t messageId)
    : messageId_(messageId), list_(0), sqlcode_(sqlcodeOfMessageId(messageId)), errorPosition_(0), fallback_(true)
{
}

SQLIErrorRecord::~SQLIErrorRecord() { freeMemory(parameter_); }

std::int32_t SQLIErrorRecord::sqlcodeOfMessageId(std::uint32_t messageId)
{
    if (messageId < kFirstDerivedId || messageId > kLastDerivedId)
        return 0;
    return static_cast<std::int32_t>(kSQLIServerErrorBase) - static_cast<std::int32_t>(messageId);
}

std::uint32_t SQLIErrorRecord::messageIdOfSqlcode(std::int32_t sqlcode)
{
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(kSQLIServerErrorBase) - sqlcode);
}

SQLIResult SQLIErrorRecord::setParameterText(std::string_view text)
{
    if (fallback_)
        return SQLI_OK;
    freeMemory(parameter_);
    parameter_ = duplicateCountedText(text.data(), text.size());
    return parameter_ ? SQLI_OK : SQLI_NO_MEMORY;
}

std::string SQLIErrorRecord::messageText(ZoTextEncoding encoding) const
{
    try {
        std::string text;
        std::u16string resource = loadMessageText(messageId_);
        if (!resource.empty()) {
            utf16ToNarrow(resource, encoding, text);
            if (parameter_)
                insertParameter(text, parameter_);
        } else {
            char digits[16];
            auto [end, ec] = std::to_chars(digits, digits + sizeof digits, sqlcode_);
            text.assign(digits, end);
            // The server's parameter (a table or column name) is the useful part of the message.
            if (parameter_ && *parameter_) {
                text += ": ";
                text += parameter_;
            }
        }
        cutToLimit(text);
        return text;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return {};
    }
}

SQLIErrorRecord& SQLIErrorRecord::handlerFallback() noexcept
{
    static ZoNoDestroy<SQLIErrorRecord> record(FallbackTag{}, kMsgSqliNoMemory);
    return record.get();
}

SQLIErrorRecord& SQLIErrorRecord::sessionFallback() noexcept
{
    static ZoNoDestroy<SQLIErrorRecord> record(FallbackTag{}, kMsgSqliNoMemory);
    return record.get();
}

SQLIErrorRecord& SQLIErrorRecord::statementFallback() noexcept
{
    static ZoNoDestroy<SQLIErrorRecord> record(FallbackTag{}, kMsgSqliStatementFallback);
    return record.get();
}

// ---- SQLIErrorHandler

SQLIErrorRecord* SQLIErrorHandler::file(SQLIErrorRecord* record, int list)
{
    if (!record)
        return &SQLIErrorRecord::handlerFallback();
    int i = index(list);
    record->next_ = newest_[i];
    newest_[i] = record;
    return record;
}

SQLIErrorRecord* SQLIErrorHandler::addError(std::uint32_t messageId, std::uint16_t errorPosition, int list)
{
    return file(makeOrReport<SQLIErrorRecord>(messageId, SQLIErrorRecord::sqlcodeOfMessageId(messageId), errorPosition,
                                              index(list))
                    .release(),
                list);
}

SQLIErrorRecord* SQLIErrorHandler::addServerError(std::int32_t sqlcode, std::uint16_t errorPosition,
                                                  std::string_view parameterText, int list)
{
    SQLIErrorRecord* record = file(
        makeOrReport<SQLIErrorRecord>(SQLIErrorRecord::messageIdOfSqlcode(sqlcode), sqlcode, errorPosition, index(list))
            .release(),
        list);
    // A parameter that cannot be copied leaves the record without it; the report stands.
    record->setParameterText(parameterText);
    return record;
}

SQLIErrorRecord* SQLIErrorHandler::latestRecord(int list) const { return newest_[index(list)]; }

SQLIErrorRecord* SQLIErrorHandler::oldestRecord(int list) const
{
    SQLIErrorRecord* record = newest_[index(list)];
    while (record && record->next_)
        record = record->next_;
    return record;
}

int SQLIErrorHandler::removeLatest(int list)
{
    SQLIErrorRecord*& head = newest_[index(list)];
    if (!head)
        return 0;
    SQLIErrorRecord* record = head;
    head = record->next_;
    delete record;
    return 1;
}

int SQLIErrorHandler::removeOldest(int list)
{
    SQLIErrorRecord** link = &newest_[index(list)];
    if (!*link)
        return 0;
    while ((*link)->next_)
        link = &(*link)->next_;
    delete *link;
    *link = nullptr;
    return 1;
}

int SQLIErrorHandler::clearList(int list)
{
    while (removeLatest(list)) {
    }
    return 0;
}

void SQLIErrorHandler::clearAll()
{
    clearList(0);
    clearList(1);
}

std::size_t SQLIErrorHandler::count(int list) const
{
    std::size_t n = 0;
    for (SQLIErrorRecord* r = newest_[index(list)]; r; r = r->next_)
        ++n;
    return n;
}
