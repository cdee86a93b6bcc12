// framework/baseerr.cpp
#include "framework/baseerr.h"

#include "foundation/zomemory.h"
#include "foundation/zomessages.h"
#include "foundation/zostatic.h"
#include "framework/baseconn.h"

namespace {
BaseError& frameworkOutOfMemory()
{
    // The static is built on first use, once even when several threads arrive together. Every list
    // hands out this same record, so it belongs to none of them.
    static ZoNoDestroy<BaseError> record(ZoError::StaticKind::OutOfMemory);
    return record.get();
}

BaseError& frameworkInert()
{
    static ZoNoDestroy<BaseError> record(ZoError::StaticKind::Inert);
    return record.get();
}

// Both ranges include their ends: 1499 is looked up through the connection in postDiagnostic,
// while 1500 goes to loadMessageText.
bool isDriverMessage(std::uint32_t id) { return (id >= 1200 && id <= 1499) || (id >= 3800 && id <= 4099); }
}  // namespace

BaseErrorList::BaseErrorList(BaseConnection* connection) : ZoErrorList(connection) {}

ZoError* BaseErrorList::outOfMemoryError() { return &frameworkOutOfMemory(); }

ZoError* BaseErrorList::nullError() { return &frameworkInert(); }

// Stamps a new record with the list's position before it is posted. A null record passes straight
// through, so both create functions can hand over whatever makeOrReport gave them.
ZoError* BaseErrorList::placeRecord(ZoError* record)
{
    if (record) {
        // Text the connection hands over that is not UTF-8 is in the connection's code page.
        if (BaseConnection* owner = connection()) {
            const ZoTextEncoding encoding = owner->narrowEncoding();
            if (encoding != ZoTextEncoding::Utf8)
                record->setFallbackEncoding(encoding);
        }
        // The position is copied by value, so moving to another row later leaves this record
        // alone. Rows are counted from 0 here and from 1 in the record: row 0 is stored as 1. The
        // column goes in unchanged.
        if (currentRow)
            record->setRowNumber(static_cast<std::int32_t>(*currentRow) + 1);
        if (currentColumn)
            record->setColumnNumber(*currentColumn);
    }
    return record;
}

ZoError* BaseErrorList::createErrorW(std::uint32_t messageId, std::u16string_view text, bool warning,
                                     std::uint16_t stateIndex, std::int32_t nativeError)
{
    return placeRecord(makeOrReport<BaseError>(messageId, text, warning, stateIndex, nativeError).release());
}

ZoError* BaseErrorList::createError(std::uint32_t messageId, std::string_view text, ZoTextEncoding encoding,
                                    bool warning, std::uint16_t stateIndex, std::int32_t nativeError)
{
    return placeRecord(makeOrReport<BaseError>(messageId, text, encoding, warning, stateIndex, nativeError).release());
}

SQLSMALLINT BaseErrorList::recordCount() const
{
    // The out-of-memory record is not stored in the list, so it is added to the count. The cap
    // keeps the value within SQLSMALLINT; a larger size could otherwise turn negative.
    std::size_t n = size() + (inOutOfMemoryState() ? 1 : 0);
    return static_cast<SQLSMALLINT>(n > 32767 ? 32767 : n);
}

ZoError* BaseErrorList::getRecord(SQLSMALLINT n)
{
    if (n < 1 || n > recordCount())
        return nullptr;
    // With two stored records in this state recordCount() is 3: n = 1 gives the static record, n =
    // 2 gives at(0) and n = 3 gives at(1).
    if (inOutOfMemoryState()) {
        if (n == 1)
            return outOfMemoryError();
        --n;
    }
    return at(static_cast<std::size_t>(n - 1));
}

// A call wins over statementType; objectType matters only for types 1, 2 and 4, and positioned
// only for 3 and 9. A combination without a row, such as type 2 with object 4, leaves an empty
// name and code 0.
void BaseErrorList::setDynamicFunction(int statementType, int objectType, bool positioned, bool isCall)
{
    clearDynamicFunction();
    struct Row {
        const char* text;
        SQLINTEGER code;
    };
    Row row{"", 0};
    if (isCall) {
        row = {"CALL", SQL_DIAG_CALL};
    } else {
        switch (statementType) {
        case 1:
            if (objectType == 1)
                row = {"ALTER TABLE", SQL_DIAG_ALTER_TABLE};
            break;
        case 2:
            if (objectType == 1)
                row = {"CREATE TABLE", SQL_DIAG_CREATE_TABLE};
            else if (objectType == 2)
                row = {"CREATE INDEX", SQL_DIAG_CREATE_INDEX};
            else if (objectType == 3)
                row = {"CREATE VIEW", SQL_DIAG_CREATE_VIEW};
            break;
        case 3:
            row = positioned ? Row{"DYNAMIC DELETE CURSOR", SQL_DIAG_DYNAMIC_DELETE_CURSOR}
                             : Row{"DELETE WHERE", SQL_DIAG_DELETE_WHERE};
            break;
        case 4:
            if (objectType == 1)
                row = {"DROP TABLE", SQL_DIAG_DROP_TABLE};
            else if (objectType == 2)
                row = {"DROP INDEX", SQL_DIAG_DROP_INDEX};
            else if (objectType == 3)
                row = {"DROP VIEW", SQL_DIAG_DROP_VIEW};
            break;
        case 5: row = {"GRANT", SQL_DIAG_GRANT}; break;
        case 6: row = {"INSERT", SQL_DIAG_INSERT}; break;
        case 7: row = {"REVOKE", SQL_DIAG_REVOKE}; break;
        case 8: row = {"SELECT CURSOR", SQL_DIAG_SELECT_CURSOR}; break;
        case 9:
            row = positioned ? Row{"DYNAMIC UPDATE CURSOR", SQL_DIAG_DYNAMIC_UPDATE_CURSOR}
                             : Row{"UPDATE WHERE", SQL_DIAG_UPDATE_WHERE};
            break;
        default: break;
        }
    }
    dynamicFunction = row.text;
    dynamicFunctionCode = row.code;
}

void BaseErrorList::clearDynamicFunction()
{
    dynamicFunction.clear();
    dynamicFunctionCode = 0;
}

// Moves records only: header fields such as rowCount stay behind, and publishDiagnostics sets
// apiFunction itself.
void BaseErrorList::takeRecordsFrom(ZoErrorList& source)
{
    clear();
    bool outOfMemory = source.inOutOfMemoryState();
    // Taken from the end and each put back at the same place, so the order stays.
    std::size_t base = size();
    // For A, B, C the list grows as C, then B C, then A B C, because each record is posted at the
    // end and moved to base. A static record is shared and is skipped; the state flag read above
    // stands in for it.
    while (ZoError* record = source.removeLast()) {
        if (record->isStatic())
            continue;
        // post can answer with a different record when it did not keep this one; moving the last
        // entry then would disturb the order of those already placed.
        if (post(record) == record)
            moveLastTo(base);
    }
    if (outOfMemory)
        enterOutOfMemoryState();
}

// ---- Posting

ZoError* postDiagnostic(std::uint16_t kind, std::uint32_t messageId, bool warning) noexcept
{
    ZoErrorList* list = currentErrorList();
    // Callers fill parameters into the result without testing it, so a thread with no current list
    // gets the inert record instead of null.
    if (!list)
        return &frameworkInert();
    try {
        std::u16string text;
        if (messageId == 0) {
            text = loadMessageText(defaultTextIdOfKind(kind));
        } else if (isDriverMessage(messageId)) {
            // The cast relies on a list's owner being a BaseConnection. A list without one, such
            // as an environment's, still gets its record, with empty text.
            auto* owner = static_cast<BaseConnection*>(list->owner());
            if (owner)
                text = owner->getMessageText(messageId);
        } else {
            text = loadMessageText(messageId);
        }
        // The kind travels as the record's state index, and the native error is 0 because the
        // message is the driver's own.
        return list->post(list->createErrorW(messageId, text, warning, kind, 0));
    } catch (const std::bad_alloc&) {
        // This function is noexcept, so a failed allocation while loading text must end here; it
        // is reported as the out-of-memory state.
        reportOutOfMemory();
        return list->nullError();
    }
}

ZoError* postErrorMessage(std::uint16_t kind, std::uint32_t messageId) noexcept
{
    return postDiagnostic(kind, messageId, false);
}

ZoError* postWarningMessage(std::uint16_t kind, std::uint32_t messageId) noexcept
{
    return postDiagnostic(kind, messageId, true);
}

// Message id 0 selects the default text of the kind.
ZoError* postError(std::uint16_t kind) noexcept { return postDiagnostic(kind, 0, false); }

ZoError* postWarning(std::uint16_t kind) noexcept { return postDiagnostic(kind, 0, true); }

namespace {
ZoError* postText(std::uint16_t kind, std::int32_t nativeError, std::string_view text, ZoTextEncoding encoding,
                  bool warning) noexcept
{
    ZoErrorList* list = currentErrorList();
    if (!list)
        return &frameworkInert();
    // The caller's text is used as it stands: message id 0 here causes no lookup, unlike in
    // postDiagnostic.
    return list->post(list->createError(0, text, encoding, warning, kind, nativeError));
}
}  // namespace

ZoError* postErrorText(std::uint16_t kind, std::int32_t nativeError, std::string_view text,
                       ZoTextEncoding encoding) noexcept
{
    return postText(kind, nativeError, text, encoding, false);
}

ZoError* postWarningText(std::uint16_t kind, std::int32_t nativeError, std::string_view text,
                         ZoTextEncoding encoding) noexcept
{
    return postText(kind, nativeError, text, encoding, true);
}
