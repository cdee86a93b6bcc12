// informix/inflob.cpp
//
// Large objects in the Informix statement. A BYTE, TEXT, BLOB or CLOB column holds a descriptor
// or handle in the row; its contents are read from the server when the application asks for
// them, never cut at a buffer size. A BLOB or CLOB read as SQL_C_BINARY is streamed: each piece
// of SQLGetData reads just its own bytes at its offset into the application's buffer, so no
// copy of the value is held. Every other large value is read whole once per piece sequence
// (BYTE and TEXT have no read at an offset; texts are converted whole) and handed to the
// conversion engine. Parameters bound as long data that the server refuses for a smart
// large-object column (-9634, -609) are retyped from the columns they are assigned to.
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "framework/baseerr.h"
#include "framework/basestring.h"
#include "informix/infconn.h"
#include "informix/infstmt.h"
#include "sqli/SQLIBlob.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"
#include "statement/baseconvert.h"
#include "statement/basevalue.h"

namespace {
// A whole value is asked for in reads of this size at rising offsets until one delivers
// nothing: each read is bounded however long the object is.
constexpr std::uint32_t kReadChunk = 1u << 20;
// The most of a streamed object held at once for pieces smaller than it.
constexpr std::size_t kLobWindow = 256 * 1024;
constexpr SQLIResult kLongDataToSmartLob = -9634;
constexpr SQLIResult kLongDataToSmartLobOld = -609;

bool isSmartLobText(const SQLIValue& column) { return column.effectiveId() == kSQLIExtendedClob; }

// Keeps the first `size` bytes of the value at `buffer` and counts them all.
class CountingSink : public SQLILobSink {
public:
    CountingSink(void* buffer, std::size_t size) : fixed_(buffer, size) {}
    std::size_t room(std::size_t n, std::uint8_t*& at) override
    {
        seen_ += n;
        return fixed_.room(n, at);
    }
    std::size_t copied() const { return fixed_.copied(); }
    std::uint64_t seen() const { return seen_; }

private:
    SQLIFixedSink fixed_;
    std::uint64_t seen_ = 0;
};

bool startsWord(std::string_view text, std::size_t at, std::string_view word)
{
    if (at + word.size() > text.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i])
            return false;
    const auto boundary = [&](std::size_t i) {
        return i >= text.size() || !(std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_');
    };
    return (at == 0 || boundary(at - 1)) && boundary(at + word.size());
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}
}  // namespace

// Every piece of a smart large object read opens it, reads and closes it: nothing stays open on
// the server between two calls of the application. The bytes read go to `sink`; `total` is
// what all the reads delivered.
int InfStatement::readSmartLobRange(const SQLIValue& column, std::uint64_t offset, std::uint64_t size, bool toEnd,
                                    SQLILobSink& sink, std::uint64_t& total)
{
    total = 0;
    SQLIClientAPI* server = session();
    if (!server) {
        postError(kKindNotConnected);
        return 1;
    }
    if (!column.data || column.capacity < kSQLISmartLobHandleSize) {
        postError(kKindGeneralError);
        return 1;
    }
    SQLISmartLobRead record;
    if (server->openSmartLob(&sqli_, static_cast<const std::uint8_t*>(column.data), record.descriptor) != SQLI_OK)
        return serverFailed();
    SQLIResult rc = SQLI_OK;
    while (toEnd || total < size) {
        const std::uint64_t left = toEnd ? kReadChunk : size - total;
        const auto ask = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, kReadChunk));
        std::size_t copied = 0;
        std::uint32_t delivered = 0;
        rc = server->readSmartLob(&sqli_, record, offset + total, ask, sink, copied, delivered);
        if (rc != SQLI_OK)
            break;
        total += delivered;
        // Only a read that delivers nothing ends the object: a server may send less than asked
        // for before the end.
        if (delivered == 0)
            break;
    }
    // The object is closed whatever the read gave; the read's failure is the one told.
    const SQLIResult closed = server->closeSmartLob(&sqli_, record.descriptor);
    if (rc != SQLI_OK || closed != SQLI_OK)
        return serverFailed();
    return 0;
}

int InfStatement::readWholeLargeObject(const SQLIValue& column)
{
    SQLIGrowingSink sink(lobValue_);
    if (column.isSmartLob()) {
        std::uint64_t total = 0;
        if (readSmartLobRange(column, 0, 0, true, sink, total) != 0)
            return 1;
    } else {
        SQLIClientAPI* server = session();
        if (!server) {
            postError(kKindNotConnected);
            return 1;
        }
        if (!column.data || column.capacity < kSQLIByteTextDescriptorSize) {
            postError(kKindGeneralError);
            return 1;
        }
        std::size_t copied = 0;
        if (server->readByteOrText(&sqli_, static_cast<const std::uint8_t*>(column.data), sink, copied) != SQLI_OK)
            return serverFailed();
    }
    if (sink.failed()) {
        lobValue_.clear();
        postError(kKindMemory);
        return 1;
    }
    const bool text = column.isSmartLob() ? isSmartLobText(column) : column.type() == SQLI_TYPE_TEXT;
    if (connection().translates() &&
        connection().translateToDriver(text ? SQL_LONGVARCHAR : SQL_LONGVARBINARY, lobValue_.data(),
                                       static_cast<SQLINTEGER>(lobValue_.size())) != 0)
        return 1;
    return 0;
}

// SQL_C_BINARY from a smart large object. The first piece learns the whole length (the reads
// count what they drop) and keeps the value's first bytes in a window of bounded size; a later
// piece is served from the window when it lies inside, else read at its offset, into the
// window when it is smaller than one (so small pieces cost one read a window, not one each),
// else straight into the application's buffer.
int InfStatement::streamSmartLob(SQLUSMALLINT column, const SQLIValue& value, BaseOutString& out)
{
    const std::size_t room = out.buffer() && out.bufferLength() > 0 ? static_cast<std::size_t>(out.bufferLength()) : 0;
    auto* target = static_cast<std::uint8_t*>(out.buffer());
    const bool first = partialSourceOffset == 0 || lobStreamColumn_ != column;
    const std::uint64_t offset = first ? 0 : partialSourceOffset;
    const bool direct = room >= kLobWindow;
    if (!direct && lobWindow_.size() < kLobWindow) {
        try {
            lobWindow_.resize(kLobWindow);
        } catch (const std::bad_alloc&) {
            postError(kKindMemory);
            return 1;
        }
    }
    auto* window = reinterpret_cast<std::uint8_t*>(lobWindow_.data());
    std::size_t copied = 0;
    if (first) {
        lobStreamColumn_ = 0;
        lobWindowStart_ = lobWindowLength_ = 0;
        CountingSink sink(direct ? target : window, direct ? room : kLobWindow);
        std::uint64_t total = 0;
        if (readSmartLobRange(value, 0, 0, true, sink, total) != 0)
            return 1;
        lobStreamColumn_ = column;
        lobTotal_ = sink.seen();
        copied = sink.copied();
        if (!direct) {
            lobWindowLength_ = copied;
            copied = std::min(room, copied);
            if (copied > 0)
                std::memcpy(target, window, copied);
        }
    } else {
        const std::uint64_t remaining = lobTotal_ > offset ? lobTotal_ - offset : 0;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room, remaining));
        const bool inWindow =
            offset >= lobWindowStart_ && offset + want <= lobWindowStart_ + lobWindowLength_ && lobWindowLength_ > 0;
        if (want > 0 && !inWindow) {
            std::uint64_t total = 0;
            const std::size_t size =
                direct ? want : static_cast<std::size_t>(std::min<std::uint64_t>(kLobWindow, remaining));
            SQLIFixedSink sink(direct ? target : window, size);
            lobWindowLength_ = 0;
            if (readSmartLobRange(value, offset, size, false, sink, total) != 0)
                return 1;
            if (direct) {
                copied = sink.copied();
            } else {
                lobWindowStart_ = offset;
                lobWindowLength_ = sink.copied();
            }
        }
        if (want > 0 && (inWindow || !direct)) {
            copied = static_cast<std::size_t>(std::min<std::uint64_t>(
                want, lobWindowStart_ + lobWindowLength_ - std::min(offset, lobWindowStart_ + lobWindowLength_)));
            std::memcpy(target, window + (offset - lobWindowStart_), copied);
        }
    }
    const std::uint64_t remaining = lobTotal_ > offset ? lobTotal_ - offset : 0;
    out.setResultLength(static_cast<SQLLEN>(remaining));
    partialPieceLength = copied;
    if (out.buffer() && copied < remaining)
        postWarning(kKindTruncated);
    return 0;
}

int InfStatement::getLargeColumnData(SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out)
{
    const SQLIValue& value = (*columns_)[column - 1u];
    const bool smart = value.isSmartLob();
    if (smart && cType == SQL_C_BINARY && !connection().translates())
        return streamSmartLob(column, value, out);
    // The value is read on the first piece of a column; later pieces take what was read.
    if ((partialSourceOffset == 0 && !partialConverted) || lobValueColumn_ != column) {
        lobValueColumn_ = 0;
        if (readWholeLargeObject(value) != 0)
            return 1;
        lobValueColumn_ = column;
    }
    const bool text = smart ? isSmartLobText(value) : value.type() == SQLI_TYPE_TEXT;
    return convertLongColumnValue(*this, column, cType, out, lobValue_.data(), lobValue_.size(),
                                  text ? VK_CHAR : VK_BINARY);
}

bool InfStatement::retypeLongDataParameters()
{
    SQLIClientAPI* server = session();
    const std::string_view text = preparedText_;
    std::size_t at = 0;
    while (at < text.size() && !startsWord(text, at, "update"))
        ++at;
    if (at >= text.size())
        return false;
    at += 6;
    // The table: the next word, an owner and quotes included.
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    const std::size_t tableStart = at;
    while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    const std::string_view table = text.substr(tableStart, at - tableStart);
    while (at < text.size() && !startsWord(text, at, "set"))
        ++at;
    if (table.empty() || at >= text.size())
        return false;
    at += 3;

    // The assignments up to WHERE: a column set to a marker alone whose value is long data.
    std::vector<std::size_t> slots;
    std::string select = "select ";
    std::size_t marker = 0;
    std::size_t start = at;
    int depth = 0;
    for (;; ++at) {
        const bool end = at >= text.size() || (depth == 0 && (text[at] == ',' || startsWord(text, at, "where")));
        if (end) {
            const std::string_view assignment = text.substr(start, at - start);
            const std::size_t equals = assignment.find('=');
            if (equals != std::string_view::npos && trimmed(assignment.substr(equals + 1)) == "?") {
                const std::size_t slot = marker - 1;
                const SQLITypeCode type =
                    slot < parameterValues_.count() ? parameterValues_[slot].type() : SQLI_TYPE_CHAR;
                if (type == SQLI_TYPE_BYTE || type == SQLI_TYPE_TEXT) {
                    select += (slots.empty() ? "" : ",");
                    select += trimmed(assignment.substr(0, equals));
                    slots.push_back(slot);
                }
            }
            if (at >= text.size() || text[at] != ',')
                break;
            start = at + 1;
            continue;
        }
        const char c = text[at];
        if (c == '\'' || c == '"') {
            const std::size_t close = text.find(c, at + 1);
            at = close == std::string_view::npos ? text.size() - 1 : close;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == '?') {
            ++marker;
        }
    }
    if (slots.empty())
        return false;
    select += " from ";
    select += table;

    SQLICMDStatement scratch;
    scratch.setCallbackArgument(this);
    SQLIValueSet* columns = nullptr;
    bool changed = false;
    if (server->prepareStatement(&scratch, select, 0) == SQLI_OK &&
        server->getResultColumns(&scratch, columns) == SQLI_OK && columns) {
        for (std::size_t i = 0; i < columns->count() && i < slots.size(); ++i) {
            if (!(*columns)[i].isSmartLob())
                continue;
            SQLIValue& v = parameterValues_[slots[i]];
            v.extendedId = v.type() == SQLI_TYPE_BYTE ? kSQLIExtendedBlob : kSQLIExtendedClob;
            changed = true;
        }
        server->releaseStatement(&scratch);
    }
    return changed;
}

SQLIResult InfStatement::executeWithLongDataRetry(SQLIClientAPI& server)
{
    SQLIResult rc = server.executePreparedWithValues(&sqli_, parameterValues_);
    if (rc != kLongDataToSmartLob && rc != kLongDataToSmartLobOld)
        return rc;
    // The refusal is an answer that leads to the retry, not an error the application sees.
    if (!retypeLongDataParameters())
        return rc;
    if (server.errorHandler())
        server.errorHandler()->clearList(0);
    return server.executePreparedWithValues(&sqli_, parameterValues_);
}
