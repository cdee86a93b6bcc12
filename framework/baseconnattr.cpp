// framework/baseconnattr.cpp
//
// SQLSetConnectAttr and SQLGetConnectAttr with their Unicode twins. Every attribute the
// application sets is remembered, so each later login of the handle applies it again; on a live
// connection it is also applied at once. Statement options set on the connection become the
// defaults of new statements and reach the statements that exist. Values arrive in a pointer:
// 32-bit attributes are clamped to their field before they are narrowed, never wrapped, and read
// back as exactly 4 bytes; the pointer-valued ones and the statement options stay whole.
#include <algorithm>
#include <cstring>
#include <limits>

#include "framework/baseconn.h"
#include "framework/basestmt.h"
#include "framework/basestmtattr.h"
#include "framework/basewide.h"
#include "resources/tzmessageids.h"

namespace {
constexpr std::uint32_t kParamsetLimit = 65535;

SQLULEN integerOf(SQLPOINTER value) { return reinterpret_cast<SQLULEN>(value); }
SQLPOINTER pointerOf(SQLULEN value) { return reinterpret_cast<SQLPOINTER>(value); }
std::uint32_t clamp32(SQLPOINTER value)
{
    return static_cast<std::uint32_t>(std::min<SQLULEN>(integerOf(value), std::numeric_limits<std::uint32_t>::max()));
}
std::uint16_t clamp16(SQLPOINTER value)
{
    return static_cast<std::uint16_t>(std::min<SQLULEN>(integerOf(value), std::numeric_limits<std::uint16_t>::max()));
}

bool isStatementAttribute(SQLINTEGER attribute) { return attribute < 100 || attribute == SQL_ATTR_METADATA_ID; }
bool isNarrowTextAttribute(SQLINTEGER attribute)
{
    return attribute == SQL_ATTR_TRANSLATE_LIB || attribute == SQL_ATTR_CURRENT_CATALOG;
}
// The attributes whose values SQLSetConnectAttrW and SQLGetConnectAttrW convert.
bool isWideTextAttribute(SQLINTEGER attribute)
{
    return attribute == SQL_ATTR_TRACEFILE || isNarrowTextAttribute(attribute);
}

// The attributes that have a value before the first connect: each has its default. The rest
// (the isolation, the catalog, the translation, the packet size, the session's state) take
// theirs from a session or from the application.
bool hasDefaultBeforeConnect(SQLINTEGER attribute)
{
    switch (attribute) {
    case SQL_ATTR_ACCESS_MODE:
    case SQL_ATTR_AUTOCOMMIT:
    case SQL_ATTR_LOGIN_TIMEOUT:
    case SQL_ATTR_QUIET_MODE:
    case SQL_ATTR_CONNECTION_TIMEOUT:
    case SQL_ATTR_ANSI_APP:
    case kAttrModifySql:
    case kAttrUnicodeForm:
    case kAttrNarrowEncoding:
    case kAttrPrivateSwitch: return true;
    default: return false;
    }
}

// A number the application set, as the store will keep it at the connect.
std::uint32_t storedNumber(SQLINTEGER attribute, SQLPOINTER value)
{
    switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT: return integerOf(value) != SQL_AUTOCOMMIT_OFF ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    case SQL_ATTR_ACCESS_MODE:
    case SQL_ATTR_LOGIN_TIMEOUT:
    case SQL_ATTR_CONNECTION_TIMEOUT:
    case SQL_ATTR_TXN_ISOLATION: return clamp16(value);
    case kAttrModifySql:
    case kAttrPrivateSwitch: return integerOf(value) != 0 ? 1 : 0;
    default: return clamp32(value);
    }
}

}  // namespace

// ---- SQLSetConnectAttr

SQLRETURN BaseConnection::setConnectAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength)
{
    BaseConnectionCall call(*this, SQL_API_SQLSETCONNECTOPTION);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    return call.exit(setConnectAttrBody(attribute, value, stringLength) == 0 ? SQL_SUCCESS : SQL_ERROR);
}

int BaseConnection::setConnectAttrBody(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length)
{
    const bool connected = isConnected();
    const bool wrongPhase = connected ? attribute == SQL_ATTR_PACKET_SIZE || attribute == SQL_ATTR_LOGIN_TIMEOUT
                                      : attribute == SQL_ATTR_TRANSLATE_LIB || attribute == SQL_ATTR_TRANSLATE_OPTION;
    if (wrongPhase) {
        postError(kKindCannotSetNow);
        return 1;
    }
    if (attribute == SQL_ATTR_ANSI_APP) {
        // Refused on purpose: a driver that answers the same to ANSI and Unicode applications.
        const bool ansi = integerOf(value) == SQL_AA_TRUE;
        if (ansi)
            setFlags(kConnAnsiApplication);
        else
            clearFlags(kConnAnsiApplication);
        if (!(options_.workArounds & kWorkAroundAnsiFixed))
            attributes_.ansiApplication = ansi;
        postError(kKindNotImplemented);
        return 1;
    }
    // An enlistment lives with the session it was made on: never buffered, never replayed.
    if (attribute == SQL_ATTR_ENLIST_IN_DTC)
        return setEnlistInDtc(value);
    BaseBufferedAttr entry{.attribute = attribute, .value = value, .length = length};
    if (isNarrowTextAttribute(attribute)) {
        if (!value && attribute == SQL_ATTR_CURRENT_CATALOG) {
            postError(kKindNullPointer);
            return 1;
        }
        if (!BaseInString::isValidLength(value, length)) {
            postError(kKindInvalidLength);
            return 1;
        }
        const char* text = static_cast<const char*>(value);
        entry.text.assign(text ? text : "",
                          !text                   ? 0
                              : length == SQL_NTS ? std::strlen(text)
                                                  : static_cast<std::size_t>(length));
        entry.ownsText = true;
        entry.length = static_cast<SQLINTEGER>(entry.text.size());
    }
    if (connected && checkAndSetOption(attribute, entry.argument(), entry.length) != 0)
        return 1;
    std::erase_if(bufferedAttributes_, [attribute](const BaseBufferedAttr& old) { return old.attribute == attribute; });
    bufferedAttributes_.push_back(std::move(entry));
    return 0;
}

int BaseConnection::checkAndSetOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length)
{
    if (attribute == SQL_ATTR_AUTOCOMMIT) {
        const bool on = integerOf(value) != SQL_AUTOCOMMIT_OFF;
        if (on == (attributes_.autocommit != SQL_AUTOCOMMIT_OFF))
            return 0;
        SQLUINTEGER capable = 0;
        if (getInfoValue(SQL_TXN_CAPABLE, capable) != 0)
            return 1;
        if (capable == SQL_TC_NONE) {
            postError(kKindNotImplemented);
            return 1;
        }
        if (on && (flags() & kConnTransactionOpen)) {
            if (endTransaction(SQL_COMMIT) != 0) {
                // The session went with the commit when the transaction no longer reads open.
                // SQLEndTran reports that as 08007; SQLSetConnectAttr has no such state, its
                // lost connection is 08S01.
                if (!(flags() & kConnTransactionOpen)) {
                    discardLastError();
                    postErrorMessage(kKindLinkFailure, kMsgConnectionLost);
                }
                return 1;
            }
            clearFlags(kConnTransactionOpen);
            postWarningMessage(kKindGeneralWarning, kMsgAutocommitCommitted);
        }
    } else if (attribute == SQL_ATTR_TXN_ISOLATION) {
        SQLUINTEGER offered = 0;
        if (getInfoValue(SQL_TXN_ISOLATION_OPTION, offered) != 0)
            return 1;
        const SQLULEN level = integerOf(value);
        if (level == 0 || (level & (level - 1)) != 0 || !(level & offered)) {
            postError(kKindNotImplemented);
            return 1;
        }
        if ((flags() & kConnTransactionOpen) || enlistState_ != 0) {
            postError(kKindCannotSetNow);
            return 1;
        }
    }
    return setConnectionOption(attribute, value, length);
}

int BaseConnection::setConnectionOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length)
{
    if (attribute == SQL_ATTR_ROW_BIND_TYPE ||
        (attribute >= SQL_ATTR_PARAM_BIND_OFFSET_PTR && attribute <= SQL_ATTR_ROW_ARRAY_SIZE) ||
        attribute == SQL_ATTR_APP_ROW_DESC || attribute == SQL_ATTR_APP_PARAM_DESC) {
        // Bindings and descriptors belong to one statement; no connection default can hold them.
        postError(kKindInvalidAttribute);
        return 1;
    }
    if (isStatementAttribute(attribute))
        return setStatementDefault(attribute, value, length);
    const bool unicodeForms = flags2_ & kConn2UnicodeForms;
    switch (attribute) {
    case SQL_ATTR_ACCESS_MODE: attributes_.accessMode = clamp16(value); return 0;
    case SQL_ATTR_AUTOCOMMIT:
        attributes_.autocommit = integerOf(value) != SQL_AUTOCOMMIT_OFF ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
        return 0;
    case SQL_ATTR_LOGIN_TIMEOUT:
        if (!(flags2_ & kConn2LoginTimeout))
            break;
        attributes_.loginTimeout = clamp16(value);
        return 0;
    case SQL_ATTR_TRANSLATE_LIB:
        // An empty name switches translation off.
        return loadTranslationDll(value && length > 0
                                      ? std::string(static_cast<const char*>(value), static_cast<std::size_t>(length))
                                      : std::string());
    case SQL_ATTR_TRANSLATE_OPTION: attributes_.translateOption = clamp32(value); return 0;
    case SQL_ATTR_TXN_ISOLATION: attributes_.isolation = clamp16(value); return 0;
    case SQL_ATTR_QUIET_MODE:
        attributes_.quietWindow = value;
        if (value)
            clearFlags(kConnQuietMode);
        else
            setFlags(kConnQuietMode);
        return 0;
    case SQL_ATTR_PACKET_SIZE: attributes_.packetSize = clamp32(value); return 0;
    case SQL_ATTR_CONNECTION_TIMEOUT:
        if (!(flags2_ & kConn2ConnectionTimeout))
            break;
        attributes_.connectionTimeout = clamp16(value);
        return 0;
    case kAttrModifySql:
        if (integerOf(value) != 0)
            setFlags(kConnModifySql);
        else
            clearFlags(kConnModifySql);
        return 0;
    case kAttrUnicodeForm:
        if (!unicodeForms)
            break;
        attributes_.unicodeForm = integerOf(value) == 1 ? ZoTextEncoding::Utf16
            : integerOf(value) == 2                     ? ZoTextEncoding::Utf8
                                                        : ZoTextEncoding::Ansi;
        return 0;
    case kAttrNarrowEncoding:
        if (!unicodeForms)
            break;
        narrowEncoding_ = integerOf(value) >= 1 && integerOf(value) <= 3 ? static_cast<ZoTextEncoding>(integerOf(value))
                                                                         : ZoTextEncoding::Ansi;
        return 0;
    case kAttrPrivateSwitch: attributes_.privateSwitch = integerOf(value) != 0 ? 1 : 0; return 0;
    case SQL_ATTR_CONNECTION_DEAD: postError(kKindInvalidAttribute); return 1;
    default: break;
    }
    // SQL_ATTR_ENLIST_IN_XA: no transaction manager can hand the driver a branch to join.
    postError(kKindNotImplemented);
    return 1;
}

int BaseConnection::setEnlistInDtc(SQLPOINTER transaction)
{
    if (!(flags() & (kConnDriverEnlists | kConnXaEnlists))) {
        postError(kKindNotImplemented);
        return 1;
    }
    if (!isConnected()) {
        postError(kKindNotConnected);
        return 1;
    }
    // Only the XA switch path is built; a driver that enlists by itself has no way here yet.
    if (!(flags() & kConnXaEnlists)) {
        postError(kKindNotImplemented);
        return 1;
    }
    // A new transaction first leaves the one the connection is enlisted in.
    if (transaction && enlistState_ == 1 && enlistInDtc(nullptr) != 0)
        return 1;
    return enlistInDtc(transaction);
}

bool BaseConnection::isStatementOptionSupported(SQLINTEGER option, std::uint32_t& upperLimit) const
{
    upperLimit = 0;
    switch (option) {
    case SQL_ATTR_QUERY_TIMEOUT: upperLimit = attributes_.maxQueryTimeout; return flags2_ & kConn2QueryTimeout;
    case SQL_ATTR_MAX_ROWS: upperLimit = attributes_.maxRows; return true;
    case SQL_ATTR_MAX_LENGTH: upperLimit = attributes_.maxLength; return true;
    case SQL_ATTR_ASYNC_ENABLE: return flags2_ & (kConn2AsyncStatement | kConn2AsyncConnection);
    case SQL_ROWSET_SIZE:
    case SQL_ATTR_ROW_ARRAY_SIZE: upperLimit = attributes_.maxRowsetSize; return true;
    case SQL_ATTR_SIMULATE_CURSOR:
        return (flags() & (kConnPositionedUpdateOnServer | kConnPositionedDeleteOnServer)) !=
            (kConnPositionedUpdateOnServer | kConnPositionedDeleteOnServer);
    case SQL_ATTR_USE_BOOKMARKS:
    case SQL_GET_BOOKMARK:
    case SQL_ATTR_FETCH_BOOKMARK_PTR:
    case SQL_ATTR_CURSOR_SCROLLABLE:
        return cursorCapabilities(BaseCursorWord::Keyset) | cursorCapabilities(BaseCursorWord::Dynamic) |
            cursorCapabilities(BaseCursorWord::Static);
    case SQL_ATTR_PARAMSET_SIZE: upperLimit = kParamsetLimit; return true;
    default: break;
    }
    return option == SQL_ATTR_NOSCAN || (option >= SQL_ATTR_ROW_BIND_TYPE && option <= SQL_ATTR_KEYSET_SIZE) ||
        option == SQL_ATTR_RETRIEVE_DATA ||
        (option >= SQL_ATTR_PARAM_BIND_OFFSET_PTR && option <= SQL_ATTR_PARAMS_PROCESSED_PTR) ||
        (option >= SQL_ATTR_ROW_BIND_OFFSET_PTR && option <= SQL_ATTR_ROWS_FETCHED_PTR) ||
        (option >= SQL_ATTR_APP_ROW_DESC && option <= SQL_ATTR_METADATA_ID);
}

// A statement option set on the connection: checked against what the driver offers, stored as
// the default of new statements, then given to every statement of the connection.
int BaseConnection::setStatementDefault(SQLINTEGER option, SQLPOINTER value, SQLINTEGER length)
{
    BaseStatementOptions& defaults = attributes_.statementDefaults;
    SQLULEN n = integerOf(value);
    if (adjustStatementOption(*this, defaults, option, n) != 0)
        return 1;
    storeStatementOption(defaults, option, n);
    // Under each statement's lock: a call of another thread may be reading its options.
    return forEachStatementLocked(
        true, [&](BaseStatement& statement) { return statement.setStmtAttrCore(option, pointerOf(n), length); });
}

// ---- Replay around the login

bool BaseConnection::shouldApplyBufferedAttribute(bool connected, SQLINTEGER attribute)
{
    if (attribute == SQL_ATTR_LOGIN_TIMEOUT || attribute == SQL_ATTR_PACKET_SIZE)
        return !connected;
    if (attribute == kAttrUnicodeForm || attribute == kAttrNarrowEncoding)
        return true;
    return connected;
}

void BaseConnection::applyBufferedAttributes()
{
    const bool connected = isConnected();
    ZoErrorList* list = currentErrorList();
    for (std::size_t i = 0; i < bufferedAttributes_.size();) {
        BaseBufferedAttr& entry = bufferedAttributes_[i];
        if (!shouldApplyBufferedAttribute(connected, entry.attribute)) {
            ++i;
            continue;
        }
        // The marker tells the application which attribute the warnings after it are about.
        const std::size_t before = list ? list->size() : 0;
        postWarning(kKindReplayFailed);
        const std::size_t first = list ? list->size() : 0;
        const bool marked = first == before + 1;
        if (checkAndSetOption(entry.attribute, entry.argument(), entry.length) != 0) {
            for (std::size_t at = first; list && at < list->size(); ++at)
                list->at(at)->makeWarning();
            bufferedAttributes_.erase(bufferedAttributes_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (marked && list->size() == first)
            discardLastError();
        ++i;
    }
}

// ---- SQLGetConnectAttr

SQLRETURN BaseConnection::getConnectAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                         SQLINTEGER* stringLength)
{
    BaseConnectionCall call(*this, SQL_API_SQLGETCONNECTATTR);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (!isConnected())
        return call.exit(getAttributeBeforeConnect(attribute, value, bufferLength, stringLength));
    // A null value asks for the length alone: every writer of an answer accepts it.
    if (attribute == SQL_ATTR_CURRENT_CATALOG && (options_.workArounds & kWorkAroundNoDatabaseName)) {
        SQLUINTEGER catalogLength = 0;
        if (getInfoValue(SQL_MAX_CATALOG_NAME_LEN, catalogLength) != 0)
            return call.exit(SQL_ERROR);
        if (catalogLength == 0) {
            BaseOutString(value, bufferLength, stringLength).setText({}, narrowEncoding_);
            return call.exit(SQL_SUCCESS);
        }
    }
    return call.exit(getConnectionOption(attribute, value, bufferLength, stringLength) == 0 ? SQL_SUCCESS : SQL_ERROR);
}

// Before a connect, an attribute reads as the application set it, else as its default; one
// with neither has no data. A statement attribute reads as on a live connection.
SQLRETURN BaseConnection::getAttributeBeforeConnect(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                                    SQLINTEGER* stringLength)
{
    auto set = std::find_if(bufferedAttributes_.begin(), bufferedAttributes_.end(),
                            [attribute](const BaseBufferedAttr& entry) { return entry.attribute == attribute; });
    if (isStatementAttribute(attribute) || (set == bufferedAttributes_.end() && hasDefaultBeforeConnect(attribute)))
        return getConnectionOption(attribute, value, bufferLength, stringLength) == 0 ? SQL_SUCCESS : SQL_ERROR;
    if (set == bufferedAttributes_.end())
        return SQL_NO_DATA;
    if (set->ownsText) {
        BaseOutString(value, bufferLength, stringLength).setText(set->text, narrowEncoding_);
        return SQL_SUCCESS;
    }
    // Read as on a live connection first, so that an attribute this driver does not offer fails
    // alike before and after the connect; the application's value then replaces the answer.
    if (getConnectionOption(attribute, value, bufferLength, stringLength) != 0)
        return SQL_ERROR;
    if (attribute == SQL_ATTR_QUIET_MODE)
        writePointer(value, set->value, stringLength);
    else
        writeUInteger(value, storedNumber(attribute, set->value), stringLength);
    return SQL_SUCCESS;
}

int BaseConnection::getConnectionOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                        SQLINTEGER* stringLength)
{
    const bool unicodeForms = flags2_ & kConn2UnicodeForms;
    auto notOffered = [] {
        postError(kKindNotImplemented);
        return 1;
    };
    std::uint32_t number = 0;
    switch (attribute) {
    case SQL_ATTR_ACCESS_MODE: number = attributes_.accessMode; break;
    case SQL_ATTR_AUTOCOMMIT: number = attributes_.autocommit; break;
    case SQL_ATTR_LOGIN_TIMEOUT:
        if (!(flags2_ & kConn2LoginTimeout))
            return notOffered();
        number = attributes_.loginTimeout;
        break;
    case SQL_ATTR_TRANSLATE_LIB:
        BaseOutString(value, bufferLength, stringLength).setText(attributes_.translateLibrary, narrowEncoding_);
        return 0;
    case SQL_ATTR_TRANSLATE_OPTION: number = attributes_.translateOption; break;
    case SQL_ATTR_TXN_ISOLATION: number = attributes_.isolation; break;
    case SQL_ATTR_QUIET_MODE: writePointer(value, attributes_.quietWindow, stringLength); return 0;
    case SQL_ATTR_PACKET_SIZE: number = attributes_.packetSize; break;
    case SQL_ATTR_CONNECTION_TIMEOUT:
        if (!(flags2_ & kConn2ConnectionTimeout))
            return notOffered();
        number = attributes_.connectionTimeout;
        break;
    case SQL_ATTR_ANSI_APP: number = (flags() & kConnAnsiApplication) ? SQL_AA_TRUE : SQL_AA_FALSE; break;
    case kAttrModifySql: number = (flags() & kConnModifySql) ? 1 : 0; break;
    case kAttrUnicodeForm:
        if (!unicodeForms)
            return notOffered();
        number = attributes_.unicodeForm == ZoTextEncoding::Utf16 ? 1
            : attributes_.unicodeForm == ZoTextEncoding::Utf8     ? 2
                                                                  : 0;
        break;
    case kAttrNarrowEncoding:
        if (!unicodeForms)
            return notOffered();
        number = static_cast<std::uint32_t>(narrowEncoding_);
        break;
    case kAttrPrivateSwitch: number = attributes_.privateSwitch; break;
    case SQL_ATTR_CONNECTION_DEAD: number = sessionAlive() ? SQL_CD_FALSE : SQL_CD_TRUE; break;
    case SQL_ATTR_ENLIST_IN_DTC:
        if (!(flags() & (kConnDriverEnlists | kConnXaEnlists)))
            return notOffered();
        // The transaction object while its transaction runs on a single-pipe connection.
        writePointer(value,
                     enlistState_ == 1 && (flags() & kConnSinglePipe) && !dtc_.finished.load() ? dtc_.transaction
                                                                                               : nullptr,
                     stringLength);
        return 0;
    default: return notOffered();
    }
    writeUInteger(value, number, stringLength);
    return 0;
}

// ---- The Unicode twins

SQLRETURN BaseConnection::setConnectAttrW(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength)
{
    BaseConnectionCall call(*this, SQL_API_SQLSETCONNECTATTR, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (!isWideTextAttribute(attribute))
        return call.exit(setConnectAttr(attribute, value, stringLength));
    if (!value) {
        postError(kKindNullPointer);
        return call.exit(SQL_ERROR);
    }
    // The length counts bytes of UTF-16; 0 is the empty text, as for every ODBC string length.
    if ((stringLength < 0 && stringLength != SQL_NTS) || (stringLength > 0 && stringLength % 2 != 0)) {
        postError(kKindInvalidLength);
        return call.exit(SQL_ERROR);
    }
    const auto* wide = static_cast<const char16_t*>(value);
    std::u16string_view text = stringLength == SQL_NTS
        ? std::u16string_view(wide)
        : std::u16string_view(wide, static_cast<std::size_t>(stringLength) / 2);
    std::string narrow;
    if (convertFromUtf16(text, narrowEncoding_, narrow) != 0)
        return call.exit(SQL_ERROR);
    return call.exit(setConnectAttr(attribute, narrow.data(), static_cast<SQLINTEGER>(narrow.size())));
}

SQLRETURN BaseConnection::getConnectAttrW(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                          SQLINTEGER* stringLength)
{
    BaseConnectionCall call(*this, SQL_API_SQLGETCONNECTATTR, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (!isWideTextAttribute(attribute))
        return call.exit(getConnectAttr(attribute, value, bufferLength, stringLength));
    if (bufferLength < 0) {
        postError(kKindInvalidLength);
        return call.exit(SQL_ERROR);
    }
    std::u16string wide;
    SQLRETURN rc =
        fetchWholeTextW<SQLINTEGER>(wide, narrowEncoding_, [&](char* buffer, SQLINTEGER length, SQLINTEGER* full) {
            return getConnectAttr(attribute, buffer, length, full);
        });
    if (!succeeded(rc))
        return call.exit(rc);
    BaseOutString(value, bufferLength, stringLength).setTextW(wide);
    return call.exit(rc);
}
