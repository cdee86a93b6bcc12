// framework/basecursor.cpp
//
// Cursor names: SQLSetCursorName and SQLGetCursorName with their Unicode twins, the generated
// names, and the lookup by name that positioned statements use. A positioned UPDATE or DELETE
// finds its cursor by name ignoring case, so every rule that keeps names apart ignores case too:
// a name that only differs in case from another statement's, or that a generated name could take,
// would let the statement change a row of the wrong cursor.
#include <atomic>
#include <cstdio>
#include <mutex>

#include "foundation/zotext.h"
#include "framework/baseconn.h"
#include "framework/baseenv.h"
#include "framework/basestmt.h"
#include "framework/basewide.h"

namespace {
// Generated names are "SQL_CUR" and 8 hexadecimal digits: 15 characters, within the 18 that
// SQL_MAX_CURSOR_NAME_LEN answers. A counter, not the statement's address: on 64 bits the low
// bytes of two live statements' addresses can be equal.
std::atomic<std::uint32_t> nextCursorNumber{1};

bool hasPrefixNoCase(std::string_view name, std::string_view prefix)
{
    return name.size() >= prefix.size() &&
        compareNoCase(name.substr(0, prefix.size()), prefix, ZoTextEncoding::Ansi) == 0;
}

// The prefixes of the generated names are the driver's.
bool isReservedName(std::string_view name)
{
    return hasPrefixNoCase(name, "SQLCUR") || hasPrefixNoCase(name, "SQL_CUR");
}
}  // namespace

std::string BaseStatement::getServerCursorName() { return cursorName(); }

std::string BaseStatement::cursorName() const
{
    // The list lock guards every statement's name (basestmt.h).
    return connection_.cursorNameOf(*this);
}

void BaseStatement::makeDefaultCursorName()
{
    char name[16];
    std::snprintf(name, sizeof name, "SQL_CUR%08X", nextCursorNumber.fetch_add(1, std::memory_order_relaxed));
    connection_.giveCursorName(*this, name, false);
}

SQLRETURN BaseStatement::setCursorName(SQLCHAR* name, SQLSMALLINT nameLength)
{
    BaseStatementCall call(*this, SQL_API_SQLSETCURSORNAME);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (!name) {
        postError(kKindNullPointer);
        return call.exit(SQL_ERROR);
    }
    if (!BaseInString::isValidLength(name, nameLength) || (nameLength != SQL_NTS && nameLength < 1)) {
        postError(kKindInvalidLength);
        return call.exit(SQL_ERROR);
    }
    BaseInString text(name, nameLength, connection_.narrowEncoding());
    SQLUINTEGER longest = 0;
    if (connection_.getInfoValue(SQL_MAX_CURSOR_NAME_LEN, longest) != 0)
        return call.exit(SQL_ERROR);
    if (text.view().empty() || text.view().size() > longest || isReservedName(text.view())) {
        postError(kKindInvalidCursorName);
        return call.exit(SQL_ERROR);
    }
    return call.exit(connection_.giveCursorName(*this, std::string(text.view()), true) == 0 ? SQL_SUCCESS : SQL_ERROR);
}

SQLRETURN BaseStatement::getCursorName(SQLCHAR* buffer, SQLSMALLINT bufferLength, SQLSMALLINT* nameLength)
{
    BaseStatementCall call(*this, SQL_API_SQLGETCURSORNAME);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (bufferLength < 0) {
        postError(kKindInvalidLength);
        return call.exit(SQL_ERROR);
    }
    std::string name = cursorName();
    if (name.empty()) {
        // ODBC 3 gives every statement a name from its allocation on; ODBC 2 knew none before
        // the first result set.
        if (connection_.environment().isOdbc2()) {
            postError(kKindNoCursorName);
            return call.exit(SQL_ERROR);
        }
        makeDefaultCursorName();
        name = cursorName();
    }
    BaseOutString(buffer, bufferLength, nameLength).setText(name, connection_.narrowEncoding());
    return call.exit(SQL_SUCCESS);
}

// ---- The Unicode twins: lengths count UTF-16 units

SQLRETURN BaseStatement::setCursorNameW(SQLWCHAR* name, SQLSMALLINT nameLength)
{
    BaseStatementCall call(*this, SQL_API_SQLSETCURSORNAME, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (!name || (nameLength != SQL_NTS && nameLength < 1))
        return call.exit(setCursorName(reinterpret_cast<SQLCHAR*>(name), nameLength));
    const auto* units = reinterpret_cast<const char16_t*>(name);
    std::u16string_view wide = nameLength == SQL_NTS ? std::u16string_view(units)
                                                     : std::u16string_view(units, static_cast<std::size_t>(nameLength));
    if (wide.find(u'\0') != std::u16string_view::npos) {
        postError(kKindInvalidLength);
        return call.exit(SQL_ERROR);
    }
    std::string narrow;
    if (convertFromUtf16(wide, connection_.narrowEncoding(), narrow) != 0)
        return call.exit(SQL_ERROR);
    if (narrow.empty() || narrow.size() > 32767) {
        postError(kKindInvalidCursorName);
        return call.exit(SQL_ERROR);
    }
    return call.exit(setCursorName(reinterpret_cast<SQLCHAR*>(narrow.data()), static_cast<SQLSMALLINT>(narrow.size())));
}

SQLRETURN BaseStatement::getCursorNameW(SQLWCHAR* buffer, SQLSMALLINT bufferLength, SQLSMALLINT* nameLength)
{
    BaseStatementCall call(*this, SQL_API_SQLGETCURSORNAME, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (bufferLength < 0) {
        postError(kKindInvalidLength);
        return call.exit(SQL_ERROR);
    }
    std::u16string wide;
    SQLRETURN rc = fetchWholeTextW<SQLSMALLINT>(
        wide, connection_.narrowEncoding(), [&](char* scratch, SQLSMALLINT length, SQLSMALLINT* full) {
            return getCursorName(reinterpret_cast<SQLCHAR*>(scratch), length, full);
        });
    if (!succeeded(rc))
        return call.exit(rc);
    BaseOutString(buffer, bufferLength, nameLength).setTextW(wide, true);
    return call.exit(rc);
}

// ---- The connection's side: every name is read and written under the list lock, so a check
// for a duplicate and the store that follows it see the same names.

std::string BaseConnection::cursorNameOf(const BaseStatement& statement) const
{
    std::lock_guard guard(listsLock_);
    return statement.cursorName_;
}

int BaseConnection::giveCursorName(BaseStatement& statement, std::string name, bool checkDuplicate)
{
    std::lock_guard guard(listsLock_);
    if (checkDuplicate) {
        for (const BaseStatement* other : statements_) {
            if (other != &statement && !other->cursorName_.empty() &&
                compareNoCase(other->cursorName_, name, narrowEncoding_) == 0) {
                postError(kKindDuplicateCursorName);
                return 1;
            }
        }
    }
    statement.cursorName_ = std::move(name);
    return 0;
}

BaseStatement* BaseConnection::findStatementByCursorName(std::string_view name) const
{
    std::lock_guard guard(listsLock_);
    for (BaseStatement* statement : statements_)
        if (!statement->cursorName_.empty() && compareNoCase(statement->cursorName_, name, narrowEncoding_) == 0)
            return statement;
    return nullptr;
}
