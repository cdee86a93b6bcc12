// framework/baseerr.h
//
// The framework's diagnostics: BaseError records, the BaseErrorList of every handle with the
// ODBC header fields, and posting by error kind. Records carry their row and column from the
// statement position the list points at while a call works on one row or column.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/zoerror.h"
#include "foundation/zoerrorkind.h"
#include "framework/base.h"

class BaseError : public ZoError {
public:
    using ZoError::ZoError;
};

class BaseErrorList : public ZoErrorList {
public:
    explicit BaseErrorList(BaseConnection* connection = nullptr);

    ZoError* outOfMemoryError() override;
    ZoError* nullError() override;
    ZoError* createErrorW(std::uint32_t messageId, std::u16string_view text, bool warning, std::uint16_t stateIndex,
                          std::int32_t nativeError) override;
    ZoError* createError(std::uint32_t messageId, std::string_view text, ZoTextEncoding encoding, bool warning,
                         std::uint16_t stateIndex, std::int32_t nativeError) override;

    BaseConnection* connection() const { return static_cast<BaseConnection*>(owner()); }

    // The n-th record counting from 1; in the out-of-memory state record 1 is the static record.
    ZoError* getRecord(SQLSMALLINT n);
    SQLSMALLINT recordCount() const;

    void setDynamicFunction(int statementType, int objectType, bool positioned, bool isCall);
    void clearDynamicFunction();

    // Replaces this list's records by those of `source` (left empty), out-of-memory state included.
    void takeRecordsFrom(ZoErrorList& source);

    std::uint16_t apiFunction = 0;
    SQLLEN rowCount = 0;
    SQLLEN cursorRowCount = 0;
    std::string dynamicFunction;
    SQLINTEGER dynamicFunctionCode = 0;
    // The narrow encoding a connection had when a reset ended its call: that call's records are
    // read in it, though the reset gave the connection its first encoding back. Cleared when
    // the next call opens the list.
    std::optional<ZoTextEncoding> resetEncoding;
    const std::uint32_t* currentRow = nullptr;  // 0-based row of the rowset being worked on
    const std::uint16_t* currentColumn = nullptr;

private:
    ZoError* placeRecord(ZoError* record);
};

// Posting into the calling thread's current list. Each returns the record to fill parameters
// into, or the inert record when none could be kept.
ZoError* postDiagnostic(std::uint16_t kind, std::uint32_t messageId, bool warning) noexcept;
ZoError* postErrorMessage(std::uint16_t kind, std::uint32_t messageId) noexcept;
ZoError* postWarningMessage(std::uint16_t kind, std::uint32_t messageId) noexcept;
ZoError* postError(std::uint16_t kind) noexcept;
ZoError* postWarning(std::uint16_t kind) noexcept;
ZoError* postErrorText(std::uint16_t kind, std::int32_t nativeError, std::string_view text,
                       ZoTextEncoding encoding) noexcept;
ZoError* postWarningText(std::uint16_t kind, std::int32_t nativeError, std::string_view text,
                         ZoTextEncoding encoding) noexcept;

// What a dialog shows for a list in its message box: the messages as SQLGetDiagRec gives them,
// one per line, at most 1022 characters in all (a message that does not fit is cut). Empties the
// list, its out-of-memory state included.
std::u16string takeMessageBoxText(BaseErrorList& list);

// The diagnostics that SQLGetDiagRec and SQLGetDiagField read for a handle: its list, the
// environment whose ODBC version applies and, for a statement, the statement. `lock` is set for
// an environment, whose list other threads replace while they allocate connections on it.
struct BaseDiagTarget {
    BaseErrorList* list = nullptr;
    BaseEnv* environment = nullptr;
    BaseStatement* statement = nullptr;
    std::mutex* lock = nullptr;

    bool odbc2() const;
};
// An unknown handle type gives a target without a list.
BaseDiagTarget diagTarget(SQLSMALLINT handleType, SQLHANDLE handle);
// True when SQLGetDiagField must answer SQL_ERROR before reading: a statement-header field of
// another handle, or a row count that a statement which never ran cannot have.
bool diagFieldRefused(const BaseDiagTarget& target, SQLSMALLINT identifier);

// Holds the target's lock, when it has one, while a diagnostics reader runs.
class BaseDiagReadGuard {
public:
    explicit BaseDiagReadGuard(const BaseDiagTarget& target);
    ~BaseDiagReadGuard();
    BaseDiagReadGuard(const BaseDiagReadGuard&) = delete;
    BaseDiagReadGuard& operator=(const BaseDiagReadGuard&) = delete;

private:
    std::mutex* lock_;
};

// Rewrites a five-character SQLSTATE in place into its ODBC 2 form.
void mapSqlStateToOdbc2(const BaseErrorList& list, char* sqlState);
void mapSqlStateToOdbc2(const BaseErrorList& list, char16_t* sqlState);

// SQLGetDiagRec and SQLGetDiagField on one list; the W forms write UTF-16 (lengths in characters
// for the record, in bytes for the field). A cut text is never split inside a character and
// answers SQL_SUCCESS_WITH_INFO; numeric fields are written at their ODBC widths (SQLLEN for
// the row counts and the row number, SQLINTEGER for the others).
SQLRETURN getDiagRec(BaseErrorList& list, SQLSMALLINT record, SQLCHAR* sqlState, SQLINTEGER* nativeError,
                     SQLCHAR* messageText, SQLSMALLINT bufferLength, SQLSMALLINT* textLength);
SQLRETURN getDiagRecW(BaseErrorList& list, SQLSMALLINT record, SQLWCHAR* sqlState, SQLINTEGER* nativeError,
                      SQLWCHAR* messageText, SQLSMALLINT bufferLength, SQLSMALLINT* textLength);
SQLRETURN getDiagField(BaseErrorList& list, SQLSMALLINT record, SQLSMALLINT identifier, SQLPOINTER value,
                       SQLSMALLINT bufferLength, SQLSMALLINT* stringLength);
SQLRETURN getDiagFieldW(BaseErrorList& list, SQLSMALLINT record, SQLSMALLINT identifier, SQLPOINTER value,
                        SQLSMALLINT bufferLength, SQLSMALLINT* stringLength);
