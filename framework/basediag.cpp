// framework/basediag.cpp
//
// SQLGetDiagRec on one list and the message text the application reads: the prefix, the
// record's text, and cuts that never split a character (UTF-8 or double-byte narrow text, UTF-16
// surrogate pairs). Reading never clears a list; the field reader is basediagfield.cpp.
#include <algorithm>
#include <cstring>

#include "foundation/zotextconv.h"
#include "framework/baseconn.h"
#include "framework/basediagint.h"
#include "framework/baseerr.h"
#include "framework/basestring.h"
#include "resources/tzmessageids.h"

namespace {
constexpr std::u16string_view kOutOfMemoryText = u"Out Of Memory";
constexpr std::uint32_t kWorkAroundQuietCut = 0x2000000;

std::u16string widen(std::string_view narrow)
{
    std::u16string wide;
    narrowToUtf16(narrow, ZoTextEncoding::Ansi, wide);
    return wide;
}

SQLINTEGER nativeForRecord(const ZoError& record)
{
    // A record posted by message id alone reports its id, so the application can tell them apart.
    if (record.nativeError() == 0 && record.stateIndex() == 0)
        return static_cast<SQLINTEGER>(record.messageId());
    return record.nativeError();
}

// The units of the code point that starts at `at`: 2 for a whole surrogate pair, else 1.
std::size_t codePointUnits(std::u16string_view text, std::size_t at)
{
    char16_t unit = text[at];
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF)
        return 2;
    return 1;
}
}  // namespace

std::u16string diagDriverName(BaseConnection& connection)
{
    std::string name = connection.loadDriverString(kMsgDriverDisplayName);
    if (name.empty())
        name = connection.loadDriverString(kMsgDbmsName);
    return widen(name);
}

std::u16string formattedDiagMessage(BaseErrorList& list, ZoError& record)
{
    std::u16string_view text = record.isOutOfMemory() ? kOutOfMemoryText
        : record.isStatic()                           ? std::u16string_view{}
                                                      : std::u16string_view(record.text());
    // An empty text (no resource library) still gets its prefix: unixODBC turns a message of
    // length 0 into stray bytes of its own buffer when it hands the record to the application.
    BaseConnection* connection = list.connection();
    std::u16string message = u"[Norvane][ODBC ";
    if (connection) {
        message += diagDriverName(*connection);
        message += u" driver";
    }
    message += u']';
    if (connection && record.nativeError() != 0) {
        const std::string& dbms = connection->dbmsName();
        message += u'[';
        message += widen(dbms.empty() ? connection->loadDriverString(kMsgDbmsName) : dbms);
        message += u']';
    }
    message += text;
    return message;
}

ZoTextEncoding diagNarrowEncoding(const BaseErrorList& list, const ZoError& record)
{
    // A record keeps the encoding its parameters came in, which need not be the one the
    // application reads: the connection's encoding decides.
    if (list.resetEncoding)
        return *list.resetEncoding;
    BaseConnection* connection = list.connection();
    return connection ? connection->narrowEncoding() : record.narrowEncoding();
}

std::string_view diagSqlState(const ZoError& record)
{
    std::string_view state = record.effectiveSqlState();
    return state.substr(0, std::min<std::size_t>(state.size(), 5));
}

bool diagCutWarns(const BaseErrorList& list)
{
    BaseConnection* connection = list.connection();
    return !connection || !(connection->workArounds() & kWorkAroundQuietCut);
}

SQLSMALLINT diagShortLength(SQLLEN length) { return static_cast<SQLSMALLINT>(std::min<SQLLEN>(length, 32767)); }

BaseTextWrite writeDiagNarrow(std::u16string_view text, ZoTextEncoding encoding, SQLCHAR* buffer, SQLLEN bufferLength,
                              SQLLEN& length)
{
    std::size_t room = bufferLength > 0 ? static_cast<std::size_t>(bufferLength) - 1 : 0;
    std::string whole;
    if (utf16ToNarrow(text, encoding, whole)) {
        length = static_cast<SQLLEN>(whole.size());
        if (!buffer)
            return BaseTextWrite::Whole;
        if (bufferLength > 0 && whole.size() <= room) {
            std::memcpy(buffer, whole.data(), whole.size());
            buffer[whole.size()] = '\0';
            return BaseTextWrite::Whole;
        }
    }
    // Character by character: each code point converts on its own (the narrow encodings carry
    // no shift state), so what fits ends on a character boundary. A code point the encoding
    // cannot hold shows as "?".
    std::string fitting;
    std::size_t total = 0;
    bool filling = true;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t units = codePointUnits(text, at);
        std::string piece;
        if (!utf16ToNarrow(text.substr(at, units), encoding, piece) || piece.empty())
            piece.assign(1, '?');
        total += piece.size();
        if (filling && fitting.size() + piece.size() <= room)
            fitting += piece;
        else
            filling = false;
        at += units;
    }
    length = static_cast<SQLLEN>(total);
    if (!buffer)
        return BaseTextWrite::Whole;
    if (bufferLength > 0) {
        std::memcpy(buffer, fitting.data(), fitting.size());
        buffer[fitting.size()] = '\0';
    }
    return fitting.size() < total ? BaseTextWrite::Cut : BaseTextWrite::Whole;
}

BaseTextWrite writeDiagWide(std::u16string_view text, SQLWCHAR* buffer, SQLLEN capacity)
{
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
    if (!buffer)
        return BaseTextWrite::Whole;
    return writeTerminatedW(text, reinterpret_cast<char16_t*>(buffer), capacity) ? BaseTextWrite::Whole
                                                                                 : BaseTextWrite::Cut;
}

SQLRETURN getDiagRec(BaseErrorList& list, SQLSMALLINT record, SQLCHAR* sqlState, SQLINTEGER* nativeError,
                     SQLCHAR* messageText, SQLSMALLINT bufferLength, SQLSMALLINT* textLength)
{
    if (record < 1 || bufferLength < 0)
        return SQL_ERROR;
    ZoError* diag = list.getRecord(record);
    if (!diag)
        return SQL_NO_DATA;
    if (sqlState) {
        std::string_view state = diagSqlState(*diag);
        std::memcpy(sqlState, state.data(), state.size());
        sqlState[state.size()] = '\0';
    }
    if (nativeError)
        *nativeError = nativeForRecord(*diag);
    SQLLEN length = 0;
    BaseTextWrite written = writeDiagNarrow(formattedDiagMessage(list, *diag), diagNarrowEncoding(list, *diag),
                                            messageText, bufferLength, length);
    if (textLength)
        *textLength = diagShortLength(length);
    return written == BaseTextWrite::Cut && diagCutWarns(list) ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN getDiagRecW(BaseErrorList& list, SQLSMALLINT record, SQLWCHAR* sqlState, SQLINTEGER* nativeError,
                      SQLWCHAR* messageText, SQLSMALLINT bufferLength, SQLSMALLINT* textLength)
{
    if (record < 1 || bufferLength < 0)
        return SQL_ERROR;
    ZoError* diag = list.getRecord(record);
    if (!diag)
        return SQL_NO_DATA;
    if (sqlState) {
        std::string_view state = diagSqlState(*diag);
        for (std::size_t i = 0; i < state.size(); ++i)
            sqlState[i] = static_cast<unsigned char>(state[i]);
        sqlState[state.size()] = 0;
    }
    if (nativeError)
        *nativeError = nativeForRecord(*diag);
    std::u16string message = formattedDiagMessage(list, *diag);
    BaseTextWrite written = writeDiagWide(message, messageText, bufferLength);
    if (textLength)
        *textLength = diagShortLength(static_cast<SQLLEN>(message.size()));
    return written == BaseTextWrite::Cut && diagCutWarns(list) ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

std::u16string takeMessageBoxText(BaseErrorList& list)
{
    constexpr std::size_t kRoom = 1022;
    std::u16string text;
    list.sort();
    const SQLSMALLINT count = list.recordCount();
    for (SQLSMALLINT n = 1; n <= count && text.size() < kRoom; ++n) {
        ZoError* record = list.getRecord(n);
        if (!record)
            break;
        if (n > 1)
            text += u'\n';
        std::u16string message = formattedDiagMessage(list, *record);
        std::size_t fits = std::min(message.size(), kRoom - std::min(kRoom, text.size()));
        // A cut never leaves half of a surrogate pair.
        if (fits < message.size() && fits > 0 && message[fits - 1] >= 0xD800 && message[fits - 1] <= 0xDBFF)
            --fits;
        text.append(message, 0, fits);
    }
    list.clear();
    return text;
}
