// framework/basestmtattr.cpp
//
// SQLSetStmtAttr, SQLGetStmtAttr and SQLSetScrollOptions, with the statement options that a
// connection shares (basestmtattr.h). Every value is taken and given at its 64-bit width: an
// integer attribute as SQLULEN, a pointer or descriptor handle whole. The driver manager reads
// the four descriptor handles right after every allocation, and half a pointer handed back there
// would break the statement's first descriptor call.
#include "framework/basestmtattr.h"

#include <cstring>
#include <string>

#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "framework/basestmt.h"
#include "framework/basewide.h"
#include "resources/tzmessageids.h"

namespace {
// ODBC passes integer attributes inside the pointer argument itself, so the address bits are the
// value. Nothing may dereference such a pointer. The pair integerOf and pointerOf loses no bits in
// either direction.
SQLULEN integerOf(SQLPOINTER value) { return reinterpret_cast<SQLULEN>(value); }
SQLPOINTER pointerOf(SQLULEN value) { return reinterpret_cast<SQLPOINTER>(value); }

// Gives the wanted concurrency if its bit is in offers, otherwise the nearest one offered, with
// read-only as the last resort. For example, a wish for SQL_CONCUR_LOCK against offers holding
// only SQL_SCCO_OPT_VALUES fails the lock test, then the row version test, and comes back as
// SQL_CONCUR_VALUES.
SQLULEN offeredConcurrency(SQLULEN wanted, SQLUINTEGER offers)
{
    // A bit of 0 matches no offer, so callers with a single alternative pass 0, 0 as the second
    // pair and drop straight to read-only.
    auto either = [offers](SQLULEN first, SQLUINTEGER firstBit, SQLULEN second, SQLUINTEGER secondBit) -> SQLULEN {
        if (offers & firstBit)
            return first;
        if (offers & secondBit)
            return second;
        return SQL_CONCUR_READ_ONLY;
    };
    switch (wanted) {
    case SQL_CONCUR_LOCK:
        return (offers & SQL_SCCO_LOCK)
            ? wanted
            : either(SQL_CONCUR_ROWVER, SQL_SCCO_OPT_ROWVER, SQL_CONCUR_VALUES, SQL_SCCO_OPT_VALUES);
    case SQL_CONCUR_ROWVER:
        return (offers & SQL_SCCO_OPT_ROWVER) ? wanted : either(SQL_CONCUR_VALUES, SQL_SCCO_OPT_VALUES, 0, 0);
    case SQL_CONCUR_VALUES:
        return (offers & SQL_SCCO_OPT_VALUES) ? wanted : either(SQL_CONCUR_ROWVER, SQL_SCCO_OPT_ROWVER, 0, 0);
    // Read-only needs no offer, and a value that is none of the known kinds also passes through
    // unchanged.
    default: return wanted;
    }
}

// Steps down from the wanted cursor type to one that is offered: dynamic, then keyset-driven, then
// static, then forward-only. A dynamic request against offers holding only SQL_SO_STATIC ends as
// SQL_CURSOR_STATIC. Static normally drops to forward-only; staticToKeyset lets it move to
// keyset-driven instead.
SQLULEN offeredCursorType(SQLULEN wanted, SQLUINTEGER offers, bool staticToKeyset)
{
    switch (wanted) {
    case SQL_CURSOR_DYNAMIC:
        // A mixed cursor is dynamic outside its keyset, so offering SQL_SO_MIXED is enough to
        // grant a dynamic request.
        if (offers & (SQL_SO_DYNAMIC | SQL_SO_MIXED))
            return wanted;
        [[fallthrough]];
    case SQL_CURSOR_KEYSET_DRIVEN:
        // This returns the constant, not wanted, because a dynamic request that fell through from
        // above still holds SQL_CURSOR_DYNAMIC in wanted.
        if (offers & SQL_SO_KEYSET_DRIVEN)
            return SQL_CURSOR_KEYSET_DRIVEN;
        return (offers & SQL_SO_STATIC) ? SQL_CURSOR_STATIC : SQL_CURSOR_FORWARD_ONLY;
    case SQL_CURSOR_STATIC:
        if (offers & SQL_SO_STATIC)
            return wanted;
        return staticToKeyset && (offers & SQL_SO_KEYSET_DRIVEN) ? SQL_CURSOR_KEYSET_DRIVEN : SQL_CURSOR_FORWARD_ONLY;
    default: return wanted;
    }
}

// Only the exact value 1 sets the flag. Every other value, 2 for instance, clears it, and the
// remaining flags of the block are untouched.
void setFlag(BaseStatementOptions& block, std::uint32_t flag, SQLULEN value)
{
    if (value == 1)
        block.optionFlags |= flag;
    else
        block.optionFlags &= ~flag;
}

SQLULEN addressOf(const void* pointer) { return reinterpret_cast<SQLULEN>(pointer); }

// A null target is skipped without an error. Otherwise the full width of an SQLULEN is written, so
// the caller's buffer must be that large; memcpy spares it any alignment requirement.
void writeULen(SQLPOINTER target, SQLULEN value)
{
    if (target)
        std::memcpy(target, &value, sizeof value);
}
}  // namespace

// Turns a cursor type into the key that cursorCapabilities takes. An unknown type counts as
// forward-only.
BaseCursorWord cursorWordOf(SQLULEN cursorType)
{
    switch (cursorType) {
    case SQL_CURSOR_KEYSET_DRIVEN: return BaseCursorWord::Keyset;
    case SQL_CURSOR_DYNAMIC: return BaseCursorWord::Dynamic;
    case SQL_CURSOR_STATIC: return BaseCursorWord::Static;
    default: return BaseCursorWord::ForwardOnly;
    }
}

// Brings a requested value into line with what the connection supports, before anything is stored.
// It returns 1 when the option must be refused, and 0 when value, possibly changed, may be used; a
// change is reported only as a warning. The current options are read for context and stay as they
// are.
int adjustStatementOption(BaseConnection& connection, const BaseStatementOptions& current, SQLINTEGER option,
                          SQLULEN& value)
{
    std::uint32_t limit = 0;
    if (!connection.isStatementOptionSupported(option, limit)) {
        postError(kKindNotImplemented);
        return 1;
    }
    // A limit of 0 means there is none. With a limit of 100, a request for 500 becomes 100 and the
    // warning carries the 100 as its parameter.
    if (limit != 0 && value > limit) {
        value = limit;
        postWarningMessage(kKindOptionChanged, kMsgOptionValueLimited)->addUnsignedParam(limit);
    }
    // Taken after the limit is applied, so the comparison at the end sees only changes made by the
    // switch and a value that was merely limited does not draw a second warning.
    const SQLULEN wanted = value;
    SQLUINTEGER offers = 0;
    switch (option) {
    case SQL_ATTR_CONCURRENCY:
        if (connection.getInfoValue(SQL_SCROLL_CONCURRENCY, offers) != 0)
            return 1;
        value = offeredConcurrency(value, offers);
        break;
    case SQL_ATTR_CURSOR_TYPE:
        if (connection.getInfoValue(SQL_SCROLL_OPTIONS, offers) != 0)
            return 1;
        value = offeredCursorType(value, offers, connection.flags2() & kConn2StaticToKeyset);
        break;
    case SQL_ATTR_USE_BOOKMARKS:
        // A value that names no bookmark kind leaves the current one in force.
        if (value > SQL_UB_VARIABLE) {
            // The return skips the comparison at the end, which would see the replaced value and
            // post the same kind of warning again.
            value = current.useBookmarks;
            postWarning(kKindOptionChanged);
            return 0;
        }
        // Bookmarks are judged against the cursor type in force at this moment, so an application
        // has to choose the cursor type first for its capabilities to count. Either source of
        // bookmarks, the driver or the framework, is enough; with neither the request becomes
        // SQL_UB_OFF.
        if (value != SQL_UB_OFF &&
            !(connection.cursorCapabilities(cursorWordOf(current.cursorType)) &
              (kCapBookmark | kCapBookmarkByFramework)))
            value = SQL_UB_OFF;
        break;
    case SQL_ATTR_KEYSET_SIZE:
    case SQL_ATTR_SIMULATE_CURSOR:
        // Only SQLSetScrollOptions sets a keyset size; no cursor is simulated.
        value = 0;
        break;
    default: break;
    }
    // A request for the value that was forced anyway, such as a keyset size of 0, passes without a
    // warning.
    if (value != wanted)
        postWarning(kKindOptionChanged);
    return 0;
}

// Returns false and leaves value alone for an option the block does not hold, so a caller must
// give value its default beforehand, as getStatementOption does.
bool readStatementOption(const BaseStatementOptions& block, SQLINTEGER option, SQLULEN& value)
{
    switch (option) {
    case SQL_ATTR_QUERY_TIMEOUT: value = block.queryTimeout; return true;
    case SQL_ATTR_MAX_ROWS: value = block.maxRows; return true;
    case SQL_ATTR_MAX_LENGTH: value = block.maxLength; return true;
    case SQL_ATTR_USE_BOOKMARKS: value = block.useBookmarks; return true;
    case SQL_ATTR_FETCH_BOOKMARK_PTR: value = integerOf(block.fetchBookmarkPtr); return true;
    case SQL_ATTR_NOSCAN: value = (block.optionFlags & BaseStatementOptions::kNoScan) ? 1 : 0; return true;
    case SQL_ATTR_ASYNC_ENABLE: value = (block.optionFlags & BaseStatementOptions::kAsync) ? 1 : 0; return true;
    case SQL_ATTR_RETRIEVE_DATA: value = (block.optionFlags & BaseStatementOptions::kRetrieveData) ? 1 : 0; return true;
    case SQL_ATTR_METADATA_ID: value = (block.optionFlags & BaseStatementOptions::kMetadataId) ? 1 : 0; return true;
    case SQL_ATTR_CURSOR_TYPE: value = block.cursorType; return true;
    case SQL_ATTR_CONCURRENCY: value = block.concurrency; return true;
    case SQL_ROWSET_SIZE: value = block.rowsetSize; return true;
    case SQL_ATTR_KEYSET_SIZE: value = block.keysetSize; return true;
    case SQL_ATTR_SIMULATE_CURSOR: value = 0; return true;
    // Scrollability has no field of its own. It is derived from the cursor type, so the two cannot
    // disagree; setting it goes through setScrollable, which changes the cursor type.
    case SQL_ATTR_CURSOR_SCROLLABLE:
        value = block.cursorType != SQL_CURSOR_FORWARD_ONLY ? SQL_SCROLLABLE : SQL_NONSCROLLABLE;
        return true;
    default: return false;
    }
}

// Stores without checking, so values should already have passed adjustStatementOption. Options
// without a case here are ignored, which lets setStatementOption hand over descriptor attributes
// as well.
void storeStatementOption(BaseStatementOptions& block, SQLINTEGER option, SQLULEN value)
{
    switch (option) {
    case SQL_ATTR_QUERY_TIMEOUT: block.queryTimeout = value; break;
    case SQL_ATTR_MAX_ROWS: block.maxRows = value; break;
    case SQL_ATTR_MAX_LENGTH: block.maxLength = value; break;
    case SQL_ATTR_USE_BOOKMARKS: block.useBookmarks = value; break;
    case SQL_ATTR_FETCH_BOOKMARK_PTR: block.fetchBookmarkPtr = pointerOf(value); break;
    case SQL_ATTR_NOSCAN: setFlag(block, BaseStatementOptions::kNoScan, value); break;
    case SQL_ATTR_ASYNC_ENABLE: setFlag(block, BaseStatementOptions::kAsync, value); break;
    case SQL_ATTR_RETRIEVE_DATA: setFlag(block, BaseStatementOptions::kRetrieveData, value); break;
    case SQL_ATTR_METADATA_ID: setFlag(block, BaseStatementOptions::kMetadataId, value); break;
    case SQL_ATTR_CURSOR_TYPE: block.cursorType = value; break;
    case SQL_ATTR_CONCURRENCY: block.concurrency = value; break;
    case SQL_ROWSET_SIZE: block.rowsetSize = value; break;
    default: break;
    }
    // The flag is raised even if the new value equals the old one. SQL_ATTR_ROW_ARRAY_SIZE is
    // listed although its value lives in the ARD, and SQL_ATTR_KEYSET_SIZE although no case above
    // stores it.
    if (option == SQL_ATTR_CURSOR_TYPE || option == SQL_ATTR_CONCURRENCY || option == SQL_ROWSET_SIZE ||
        option == SQL_ATTR_KEYSET_SIZE || option == SQL_ATTR_ROW_ARRAY_SIZE)
        block.optionFlags |= BaseStatementOptions::kCursorChanged;
}

// ---- The statement's map: the option block, and the fields of its descriptors

SQLULEN BaseStatement::getStatementOption(SQLINTEGER attribute) const
{
    // These attributes are kept only in the descriptors, in the same fields that
    // setStatementOption writes, so there is no second copy in the option block to keep in step.
    switch (attribute) {
    case SQL_ATTR_ROW_BIND_TYPE: return ard().bindType();
    case SQL_ATTR_ROW_ARRAY_SIZE: return ard().arraySize();
    case SQL_ATTR_ROW_BIND_OFFSET_PTR: return addressOf(ard().bindOffsetPtr());
    // One descriptor field serves two attributes. In the ARD the status array is the application's
    // input, saying which rows to operate on; in the IRD it receives the status of each fetched
    // row. The APD and IPD split the parameter arrays in the same way.
    case SQL_ATTR_ROW_OPERATION_PTR: return addressOf(ard().arrayStatusPtr());
    case SQL_ATTR_ROW_STATUS_PTR: return addressOf(ird().arrayStatusPtr());
    case SQL_ATTR_ROWS_FETCHED_PTR: return addressOf(ird().rowsProcessedPtr());
    case SQL_ATTR_PARAM_BIND_TYPE: return apd().bindType();
    case SQL_ATTR_PARAMSET_SIZE: return apd().arraySize();
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR: return addressOf(apd().bindOffsetPtr());
    case SQL_ATTR_PARAM_OPERATION_PTR: return addressOf(apd().arrayStatusPtr());
    case SQL_ATTR_PARAM_STATUS_PTR: return addressOf(ipd().arrayStatusPtr());
    case SQL_ATTR_PARAMS_PROCESSED_PTR: return addressOf(ipd().rowsProcessedPtr());
    case SQL_ATTR_APP_ROW_DESC: return addressOf(&ard());
    case SQL_ATTR_APP_PARAM_DESC: return addressOf(&apd());
    case SQL_ATTR_IMP_ROW_DESC: return addressOf(&ird());
    case SQL_ATTR_IMP_PARAM_DESC: return addressOf(&ipd());
    default: break;
    }
    // An attribute that neither the descriptors nor the block know reads as 0. Callers that must
    // tell this from a real 0 have to check support first, as getStmtAttrCore does.
    SQLULEN value = 0;
    readStatementOption(options, attribute, value);
    return value;
}

void BaseStatement::setStatementOption(SQLINTEGER attribute, SQLULEN value)
{
    switch (attribute) {
    case SQL_ATTR_ROW_BIND_TYPE: ard().setBindType(value); break;
    case SQL_ATTR_ROW_ARRAY_SIZE: ard().setArraySize(value); break;
    case SQL_ATTR_ROW_BIND_OFFSET_PTR: ard().setBindOffsetPtr(reinterpret_cast<SQLLEN*>(value)); break;
    case SQL_ATTR_ROW_OPERATION_PTR: ard().setArrayStatusPtr(reinterpret_cast<SQLUSMALLINT*>(value)); break;
    case SQL_ATTR_ROW_STATUS_PTR: ird().setArrayStatusPtr(reinterpret_cast<SQLUSMALLINT*>(value)); break;
    case SQL_ATTR_ROWS_FETCHED_PTR: ird().setRowsProcessedPtr(reinterpret_cast<SQLULEN*>(value)); break;
    case SQL_ATTR_PARAM_BIND_TYPE: apd().setBindType(value); break;
    case SQL_ATTR_PARAMSET_SIZE: apd().setArraySize(value); break;
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR: apd().setBindOffsetPtr(reinterpret_cast<SQLLEN*>(value)); break;
    case SQL_ATTR_PARAM_OPERATION_PTR: apd().setArrayStatusPtr(reinterpret_cast<SQLUSMALLINT*>(value)); break;
    case SQL_ATTR_PARAM_STATUS_PTR: ipd().setArrayStatusPtr(reinterpret_cast<SQLUSMALLINT*>(value)); break;
    case SQL_ATTR_PARAMS_PROCESSED_PTR: ipd().setRowsProcessedPtr(reinterpret_cast<SQLULEN*>(value)); break;
    default: break;
    }
    // This runs for descriptor attributes too. For most it does nothing, but a new row array size
    // must still raise kCursorChanged, and that happens only in there.
    storeStatementOption(options, attribute, value);
}

// ---- SQLSetStmtAttr

SQLRETURN BaseStatement::setStmtAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength)
{
    BaseStatementCall call(*this, SQL_API_SQLSETSTMTATTR);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    // The inner methods return 0 or 1, which tells success from failure only. A value that was
    // changed with a warning still counts as success here.
    return call.exit(setStmtAttrBody(attribute, value, stringLength) == 0 ? SQL_SUCCESS : SQL_ERROR);
}

// Deals with the attributes that act on the statement instead of setting an option, then leaves
// the rest to setStmtAttrCore. Those special attributes return from here and never reach the
// support check in adjustStatementOption.
int BaseStatement::setStmtAttrBody(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length)
{
    switch (attribute) {
    // Here data flows backwards for a set call: value points to the caller's SQLLEN, which
    // receives the row count of the result. That is why null is refused.
    case kStmtAttrRowCountTarget: {
        if (!value) {
            postError(kKindNullPointer);
            return 1;
        }
        SQLLEN count = -1;
        if (getResultRowCount(count) != 0)
            return 1;
        std::memcpy(value, &count, sizeof count);
        return 0;
    }
    case kStmtAttrSaveAsXml:
    case kStmtAttrPersistOption:
        // Both attributes need a static cursor and a result that exists. The type is tested first,
        // so a statement that fails both tests reports the cursor type.
        if (options.cursorType != SQL_CURSOR_STATIC) {
            postErrorMessage(kKindGeneralError, kMsgXmlNeedsStaticCursor);
            return 1;
        }
        if (cursorState_ != BaseCursorState::Executed && cursorState_ != BaseCursorState::CursorOpen) {
            postError(kKindInvalidCursorState);
            return 1;
        }
        if (attribute == kStmtAttrSaveAsXml)
            return persistResultSetAsXml(static_cast<const char*>(value), length);
        persistOption = integerOf(value);
        return 0;
    case SQL_ATTR_ASYNC_ENABLE:
        // getStmtAttrCore refuses this attribute under the same flag, so it can be neither set nor
        // read on such a connection.
        if (connection_.flags2() & kConn2AsyncConnection) {
            postError(kKindNotImplemented);
            return 1;
        }
        break;
    default: break;
    }
    return setStmtAttrCore(attribute, value, length);
}

int BaseStatement::setStmtAttrCore(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER)
{
    SQLULEN n = integerOf(value);
    // Every attribute passes through here, descriptor handles and buffer pointers included. The
    // connection therefore has to report a limit of 0 for attributes that hold an address, or the
    // address would be cut down to the limit.
    if (adjustStatementOption(connection_, options, attribute, n) != 0)
        return 1;
    switch (attribute) {
    case SQL_ATTR_CURSOR_SCROLLABLE: return setScrollable(n != SQL_NONSCROLLABLE);
    case SQL_ATTR_IMP_ROW_DESC:
    case SQL_ATTR_IMP_PARAM_DESC: return 0;  // the implementation descriptors are the statement's own
    case SQL_ATTR_APP_ROW_DESC:
    // The handle is taken from value as it was passed, not from the adjusted integer n.
    case SQL_ATTR_APP_PARAM_DESC: return useApplicationDescriptor(attribute, static_cast<BaseDescriptor*>(value));
    default: break;
    }
    setStatementOption(attribute, n);
    return 0;
}

// An explicitly allocated descriptor serves any statement of its connection; a descriptor the
// driver made serves only as what it was made for (HY017), or a statement could go on using
// another statement's ARD, or an IRD, after that statement freed it. Null gives the statement its
// own descriptor back.
int BaseStatement::useApplicationDescriptor(SQLINTEGER attribute, BaseDescriptor* descriptor)
{
    const bool row = attribute == SQL_ATTR_APP_ROW_DESC;
    const BaseDescriptor* own = row ? &implicitArd() : &implicitApd();
    // The comparison is with the statement's own descriptor for this very role. Its implicit ARD
    // is accepted as SQL_ATTR_APP_ROW_DESC, but offered as SQL_ATTR_APP_PARAM_DESC it is compared
    // with the implicit APD and refused.
    if (descriptor && (descriptor->isImplementation() || (descriptor->isAutomatic() && descriptor != own))) {
        postError(kKindAutomaticDescriptor);
        return 1;
    }
    // The downcast relies on the check above having turned away implementation descriptors. A null
    // pointer stays null through the cast.
    auto* application = static_cast<BaseAXD*>(descriptor);
    if (row)
        useArd(application);
    else
        useApd(application);
    return 0;
}

// A scrollable cursor is the most capable type the driver offers; the cursor type changes through
// setStmtAttrCore, so a driver that refines that sees the change too.
int BaseStatement::setScrollable(bool scrollable)
{
    // A request that already holds changes nothing: a static cursor asked to be scrollable stays
    // static and is not raised to a more capable type.
    const bool forwardOnly = options.cursorType == SQL_CURSOR_FORWARD_ONLY;
    if (!scrollable)
        return forwardOnly ? 0 : setStmtAttrCore(SQL_ATTR_CURSOR_TYPE, pointerOf(SQL_CURSOR_FORWARD_ONLY), 0);
    if (!forwardOnly)
        return 0;
    SQLUINTEGER offers = 0;
    if (connection_.getInfoValue(SQL_SCROLL_OPTIONS, offers) != 0)
        return 1;
    SQLULEN type = SQL_CURSOR_FORWARD_ONLY;
    // The order matches the one in offeredCursorType, so the type picked here meets its own offer
    // there and is not stepped down again.
    if (offers & (SQL_SO_DYNAMIC | SQL_SO_MIXED))
        type = SQL_CURSOR_DYNAMIC;
    else if (offers & SQL_SO_KEYSET_DRIVEN)
        type = SQL_CURSOR_KEYSET_DRIVEN;
    else if (offers & SQL_SO_STATIC)
        type = SQL_CURSOR_STATIC;
    // With no scrollable type on offer the call still succeeds, and the warning tells the
    // application that the cursor stays forward-only.
    if (type == SQL_CURSOR_FORWARD_ONLY) {
        postWarning(kKindOptionChanged);
        return 0;
    }
    return setStmtAttrCore(SQL_ATTR_CURSOR_TYPE, pointerOf(type), 0);
}

// Only the file name of kStmtAttrSaveAsXml is text.
SQLRETURN BaseStatement::setStmtAttrW(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength)
{
    // setStmtAttr opens a call object of its own inside this one, so the two nest and the result
    // passes through both exits.
    BaseStatementCall call(*this, SQL_API_SQLSETSTMTATTR, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (attribute != kStmtAttrSaveAsXml || !value)
        return call.exit(setStmtAttr(attribute, value, stringLength));
    // The length counts bytes, not characters, so it must be even: 10 bytes give 5 UTF-16 units,
    // while 7 is refused. SQL_NTS is the only negative length accepted, and it needs a terminated
    // string.
    if ((stringLength < 0 && stringLength != SQL_NTS) || (stringLength > 0 && stringLength % 2 != 0)) {
        postError(kKindInvalidLength);
        return call.exit(SQL_ERROR);
    }
    const auto* units = static_cast<const char16_t*>(value);
    std::u16string_view wide = stringLength == SQL_NTS
        ? std::u16string_view(units)
        : std::u16string_view(units, static_cast<std::size_t>(stringLength) / 2);
    std::string narrow;
    if (convertFromUtf16(wide, connection_.narrowEncoding(), narrow) != 0)
        return call.exit(SQL_ERROR);
    // The converted name goes on with its own length in bytes, since the length the caller gave
    // measured the UTF-16 text. The buffer is local and lasts only until this method returns.
    return call.exit(setStmtAttr(attribute, narrow.data(), static_cast<SQLINTEGER>(narrow.size())));
}

// ---- SQLGetStmtAttr

SQLRETURN BaseStatement::getStmtAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                     SQLINTEGER* stringLength)
{
    BaseStatementCall call(*this, SQL_API_SQLGETSTMTATTR);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (attribute != SQL_ATTR_ROW_NUMBER && attribute != SQL_GET_BOOKMARK)
        return call.exit(getStmtAttrCore(attribute, value, bufferLength, stringLength) == 0 ? SQL_SUCCESS : SQL_ERROR);
    // Both need a current row: an open cursor positioned on a row of its rowset.
    if (cursorState_ != BaseCursorState::CursorOpen || rowsetPosition == 0 || rowsetPosition == -1) {
        postError(kKindInvalidCursorState);
        return call.exit(SQL_ERROR);
    }
    // A cursor with no position at all was reported above as an invalid state. This is the other
    // case: the cursor has a position, but its current row cannot be used.
    if (!isCurrentRowValid()) {
        postError(kKindInvalidCursorPosition);
        return call.exit(SQL_ERROR);
    }
    if (attribute == SQL_ATTR_ROW_NUMBER) {
        writeULen(value, getCurrentRowNumber());
        return call.exit(SQL_SUCCESS);
    }
    if (options.useBookmarks == SQL_UB_OFF) {
        postError(kKindCannotSetNow);
        return call.exit(SQL_ERROR);
    }
    // Bookmarks the framework offers are row numbers; the driver's own are its answer.
    if (connection_.cursorCapabilities(cursorWordOf(options.cursorType)) & kCapBookmarkByFramework) {
        // With rowsetPosition at 21 and currentRow at 3 the bookmark is 24. The earlier check has
        // already excluded the positions 0 and -1, which would give a meaningless sum.
        writeULen(value, static_cast<SQLULEN>(rowsetPosition) + currentRow);
        return call.exit(SQL_SUCCESS);
    }
    // getStatementOption has no case for SQL_GET_BOOKMARK, so a real bookmark has to come from a
    // driver that refines getStmtAttrCore.
    return call.exit(getStmtAttrCore(attribute, value, bufferLength, stringLength) == 0 ? SQL_SUCCESS : SQL_ERROR);
}

int BaseStatement::getStmtAttrCore(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER, SQLINTEGER*)
{
    // The limit is required by the call but plays no part in reading. Each answer is one SQLULEN,
    // so the buffer length and the string length go unused.
    std::uint32_t limit = 0;
    if (!connection_.isStatementOptionSupported(attribute, limit) ||
        (attribute == SQL_ATTR_ASYNC_ENABLE && (connection_.flags2() & kConn2AsyncConnection))) {
        postError(kKindNotImplemented);
        return 1;
    }
    writeULen(value, getStatementOption(attribute));
    return 0;
}

SQLRETURN BaseStatement::getStmtAttrW(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                      SQLINTEGER* stringLength)
{
    BaseStatementCall call(*this, SQL_API_SQLGETSTMTATTR, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    // No attribute read here is text, so the wide form needs no conversion and hands its arguments
    // on unchanged.
    return call.exit(getStmtAttr(attribute, value, bufferLength, stringLength));
}

// ---- SQLSetScrollOptions

SQLRETURN BaseStatement::setScrollOptions(SQLUSMALLINT concurrency, SQLLEN keysetSize, SQLUSMALLINT rowsetSize)
{
    BaseStatementCall call(*this, SQL_API_SQLSETSCROLLOPTIONS);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    return call.exit(setScrollOptionsCore(concurrency, keysetSize, rowsetSize) == 0 ? SQL_SUCCESS : SQL_ERROR);
}

// Unlike adjustStatementOption, this refuses a combination that is not offered instead of choosing
// a near one. All checks come before the first assignment, so a refused call leaves the options as
// they were.
int BaseStatement::setScrollOptionsCore(SQLUSMALLINT concurrency, SQLLEN keysetSize, SQLUSMALLINT rowsetSize)
{
    SQLUINTEGER concurrencies = 0, scrolling = 0;
    if (connection_.getInfoValue(SQL_SCROLL_CONCURRENCY, concurrencies) != 0 ||
        connection_.getInfoValue(SQL_SCROLL_OPTIONS, scrolling) != 0)
        return 1;
    SQLUINTEGER needed = 0;
    switch (concurrency) {
    case SQL_CONCUR_READ_ONLY: needed = SQL_SCCO_READ_ONLY; break;
    case SQL_CONCUR_LOCK: needed = SQL_SCCO_LOCK; break;
    case SQL_CONCUR_ROWVER: needed = SQL_SCCO_OPT_ROWVER; break;
    case SQL_CONCUR_VALUES: needed = SQL_SCCO_OPT_VALUES; break;
    default: break;
    }
    SQLULEN cursorType = SQL_CURSOR_KEYSET_DRIVEN;
    SQLUINTEGER scroll = SQL_SO_MIXED;  // a keyset size of its own
    switch (keysetSize) {
    case SQL_SCROLL_FORWARD_ONLY: cursorType = SQL_CURSOR_FORWARD_ONLY, scroll = SQL_SO_FORWARD_ONLY; break;
    case SQL_SCROLL_KEYSET_DRIVEN: scroll = SQL_SO_KEYSET_DRIVEN; break;
    case SQL_SCROLL_DYNAMIC: cursorType = SQL_CURSOR_DYNAMIC, scroll = SQL_SO_DYNAMIC; break;
    case SQL_SCROLL_STATIC: cursorType = SQL_CURSOR_STATIC, scroll = SQL_SO_STATIC; break;
    default:
        // The named SQL_SCROLL values are 0 and below, and a real keyset size starts at 2. A size
        // of 1000 asks for a keyset-driven cursor and needs SQL_SO_MIXED, while 1 or an unknown
        // negative number clears the mask and is refused.
        if (keysetSize <= 1)
            scroll = 0;
        break;
    }
    // An unknown concurrency leaves needed at 0 and is refused here too, along with a bad keyset
    // size.
    if (!(concurrencies & needed) || !(scrolling & scroll) || needed == 0 || scroll == 0) {
        postError(kKindNotImplemented);
        return 1;
    }
    options.concurrency = concurrency;
    options.cursorType = cursorType;
    // Only a true size is kept. The named SQL_SCROLL values are already expressed by the cursor
    // type and are stored as 0.
    options.keysetSize = keysetSize > 1 ? static_cast<SQLULEN>(keysetSize) : 0;
    options.rowsetSize = rowsetSize;
    // The rowset size goes to two places: the block's rowsetSize, read back as SQL_ROWSET_SIZE,
    // and the array size of the ARD, read back as SQL_ATTR_ROW_ARRAY_SIZE.
    setStatementOption(SQL_ATTR_ROW_ARRAY_SIZE, rowsetSize);
    // The fields above were assigned directly, without storeStatementOption, so the change is
    // marked here explicitly.
    options.optionFlags |= BaseStatementOptions::kCursorChanged;
    return 0;
}

// ---- What the attributes read from the rest of the statement

int BaseStatement::getResultRowCount(SQLLEN& count)
{
    // A cached value of -1 means not counted yet. A new result must put it back to -1, or the
    // count of the previous one would be returned.
    if (cachedRowCount != -1) {
        count = cachedRowCount;
        return 0;
    }
    // A failed count leaves the cache alone, so the next request tries again.
    if (countRowsByProbing(count) != 0)
        return 1;
    cachedRowCount = count;
    return 0;
}
