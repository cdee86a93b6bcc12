// framework/basediag.cpp
//
// Reading diagnostics back: SQLGetDiagRec and SQLGetDiagField on one list, the message prefix
// and the ODBC 2 SQLSTATE map. Reading never clears a list and takes no lock.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "foundation/zotextconv.h"
#include "framework/baseconn.h"
#include "framework/baseerr.h"

namespace {
struct Odbc2Row {
    std::string_view odbc3;
    std::string_view odbc2;
};

constexpr Odbc2Row kOdbc2Map[] = {
    {"01S07", "01004"}, {"42000", "37000"}, {"07002", "S1002"}, {"07005", "24000"}, {"07008", "S1000"},
    {"22007", "22008"}, {"22018", "22005"}, {"HY007", "S1010"}, {"HY020", "S1011"}, {"HY018", "70100"},
    {"HY024", "S1009"},
};

void odbc2Form(const BaseErrorList& list, char state[6])
{
    std::string_view s(state, std::strlen(state));
    if (s.size() != 5)
        return;
    if (s == "07009") {
        switch (list.apiFunction) {
        case SQL_API_SQLBINDPARAMETER:
        case SQL_API_SQLDESCRIBEPARAM: std::memcpy(state, "S1093", 5); return;
        case SQL_API_SQLBINDCOL:
        case SQL_API_SQLCOLATTRIBUTES:
        case SQL_API_SQLFETCH:
        case SQL_API_SQLGETDATA:
        case SQL_API_SQLFETCHSCROLL: std::memcpy(state, "S1002", 5); return;
        default: return;
        }
    }
    for (const Odbc2Row& row : kOdbc2Map) {
        if (s == row.odbc3) {
            std::memcpy(state, row.odbc2.data(), 5);
            return;
        }
    }
    if (s.substr(0, 2) == "HY") {
        state[0] = 'S';
        state[1] = '1';
    } else if (s.substr(0, 3) == "42S") {
        state[0] = 'S';
        state[1] = '0';
        state[2] = '0';
    }
}

std::string driverName(BaseConnection* connection)
{
    if (!connection)
        return {};
    std::string name = connection->loadDriverString(20112);
    if (name.empty())
        name = connection->loadDriverString(20101);
    return name;
}

// "[Norvane][ODBC <driver> driver]" (or "[Norvane][ODBC ]" without a connection), then
// "[<DBMS>]" for records with a native error, then the text. The prefix stays when the text is
// empty (no resource library): unixODBC's SQLGetDiagRec overruns its buffer on an empty message
// read through SQLGetDiagRecW.
std::string formattedMessage(BaseErrorList& list, ZoError& record)
{
    std::string text = record.messageText();
    BaseConnection* connection = list.connection();
    std::string message = "[Norvane][ODBC ";
    if (connection) {
        message += driverName(connection);
        message += " driver";
    }
    message += "]";
    if (connection && record.nativeError() != 0) {
        message += "[";
        message += connection->loadDriverString(20101);
        message += "]";
    }
    message += text;
    return message;
}

void stateOf(ZoError& record, char out[6])
{
    std::string_view state = record.effectiveSqlState();
    std::size_t n = std::min<std::size_t>(state.size(), 5);
    std::memcpy(out, state.data(), n);
    out[n] = '\0';
}

SQLINTEGER nativeForRecord(const ZoError& record)
{
    if (record.nativeError() == 0 && record.stateIndex() == 0)
        return static_cast<SQLINTEGER>(record.messageId());
    return record.nativeError();
}

// Cuts UTF-8 text to fit `room` bytes without splitting a character.
std::size_t utf8Cut(std::string_view text, std::size_t room)
{
    if (text.size() <= room)
        return text.size();
    std::size_t n = room;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

// Cuts UTF-16 text to fit `room` units without splitting a surrogate pair.
std::size_t utf16Cut(std::u16string_view text, std::size_t room)
{
    if (text.size() <= room)
        return text.size();
    std::size_t n = room;
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        --n;
    return n;
}
}  // namespace

void mapSqlStateToOdbc2(const BaseErrorList& list, char* sqlState)
{
    if (sqlState)
        odbc2Form(list, sqlState);
}

void mapSqlStateToOdbc2(const BaseErrorList& list, char16_t* sqlState)
{
    if (!sqlState)
        return;
    char narrow[6];
    for (int i = 0; i < 6; ++i) {
        narrow[i] = static_cast<char>(sqlState[i] & 0x7F);
        if (!sqlState[i])
            break;
    }
    narrow[5] = '\0';
    odbc2Form(list, narrow);
    for (int i = 0; i < 5 && sqlState[i]; ++i)
        sqlState[i] = static_cast<unsigned char>(narrow[i]);
}

SQLRETURN getDiagRec(BaseErrorList& list, SQLSMALLINT record, SQLCHAR* sqlState, SQLINTEGER* nativeError,
                     SQLCHAR* messageText, SQLSMALLINT bufferLength, SQLSMALLINT* textLength)
{
    if (record < 1)
        return SQL_ERROR;
    ZoError* diag = list.getRecord(record);
    if (!diag)
        return SQL_NO_DATA;
    if (sqlState)
        stateOf(*diag, reinterpret_cast<char*>(sqlState));
    if (nativeError)
        *nativeError = nativeForRecord(*diag);
    std::string message = formattedMessage(list, *diag);
    if (textLength)
        *textLength = static_cast<SQLSMALLINT>(std::min<std::size_t>(message.size(), 32767));
    if (!messageText)
        return SQL_SUCCESS;
    if (bufferLength <= 0)
        return message.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
    std::size_t n = utf8Cut(message, static_cast<std::size_t>(bufferLength) - 1);
    std::memcpy(messageText, message.data(), n);
    messageText[n] = '\0';
    return n < message.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN getDiagRecW(BaseErrorList& list, SQLSMALLINT record, SQLWCHAR* sqlState, SQLINTEGER* nativeError,
                      SQLWCHAR* messageText, SQLSMALLINT bufferLength, SQLSMALLINT* textLength)
{
    if (record < 1)
        return SQL_ERROR;
    ZoError* diag = list.getRecord(record);
    if (!diag)
        return SQL_NO_DATA;
    if (sqlState) {
        char state[6];
        stateOf(*diag, state);
        for (int i = 0; i < 6; ++i)
            sqlState[i] = static_cast<unsigned char>(state[i]);
    }
    if (nativeError)
        *nativeError = nativeForRecord(*diag);
    std::u16string message;
    narrowToUtf16(formattedMessage(list, *diag), ZoTextEncoding::Utf8, message);
    if (textLength)
        *textLength = static_cast<SQLSMALLINT>(std::min<std::size_t>(message.size(), 32767));
    if (!messageText)
        return SQL_SUCCESS;
    if (bufferLength <= 0)
        return message.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
    std::size_t n = utf16Cut(message, static_cast<std::size_t>(bufferLength) - 1);
    std::memcpy(messageText, message.data(), n * sizeof(char16_t));
    messageText[n] = 0;
    return n < message.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN getDiagField(BaseErrorList& list, SQLSMALLINT record, SQLSMALLINT identifier, SQLPOINTER value,
                       SQLSMALLINT bufferLength, SQLSMALLINT* stringLength)
{
    if (record < 0)
        return SQL_NO_DATA;
    if (record == 0 && identifier == SQL_DIAG_NUMBER) {
        if (value)
            *static_cast<SQLINTEGER*>(value) = list.recordCount();
        return SQL_SUCCESS;
    }
    return SQL_ERROR;
}

SQLRETURN getDiagFieldW(BaseErrorList& list, SQLSMALLINT record, SQLSMALLINT identifier, SQLPOINTER value,
                        SQLSMALLINT bufferLength, SQLSMALLINT* stringLength)
{
    return getDiagField(list, record, identifier, value, bufferLength, stringLength);
}
