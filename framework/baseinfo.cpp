// framework/baseinfo.cpp
//
// SQLGetInfo, SQLGetInfoW and SQLGetFunctions, and the connect's cache of information answers.
// getInfoValue resolves a type in four steps: answers derived from other answers, the table
// lookup, the work some row kinds need (driver questions, display texts, lists), and the
// adjustments of the connection's options. getInfo adds the answers that only the application
// sees and writes the buffer: 2 bytes for an SQLUSMALLINT, 4 for an SQLUINTEGER, whatever the
// buffer length, or the text by the output-buffer rules.
#include <algorithm>
#include <cstring>

#include "framework/baseconn.h"
#include "framework/baseenv.h"
#include "framework/basewide.h"

namespace {
// The operations a cursor's SQL_CA1 answer names: the driver does them, or else the framework
// offers them by itself.
struct CapabilityPair {
    // The SQL_CA1 bit the driver reports for the operation. It selects which of the two capability
    // bits below goes into a cursor's word.
    std::uint32_t attribute;
    std::uint32_t byDriver;
    std::uint32_t byFramework;
};
constexpr CapabilityPair kCapabilityPairs[] = {
    {SQL_CA1_POS_UPDATE, kCapPosUpdate, kCapPosUpdateByFramework},
    {SQL_CA1_POS_DELETE, kCapPosDelete, kCapPosDeleteByFramework},
    {SQL_CA1_POS_REFRESH, kCapRefresh, kCapRefreshByFramework},
    {SQL_CA1_POS_POSITION, kCapPosition, kCapPositionByFramework},
    {SQL_CA1_BULK_ADD, kCapBulkAdd, kCapBulkAddByFramework},
    {SQL_CA1_LOCK_NO_CHANGE, kCapLockNoChange, kCapLockNoChangeByFramework},
    {SQL_CA1_BOOKMARK, kCapBookmark, kCapBookmarkByFramework},
};

// Builds one cursor type's capability word from its two ODBC attribute masks. Each pair
// contributes exactly one bit: if attributes1 holds only SQL_CA1_POS_UPDATE, the word gets
// kCapPosUpdate and the framework bit of each other pair.
std::uint32_t capabilityWord(std::uint32_t attributes1, std::uint32_t attributes2)
{
    std::uint32_t word = 0;
    // A zero mask means the driver does not offer this cursor type, so the framework must not add
    // its own operations either. Without this test every pair would contribute its framework bit.
    if (attributes1 != 0) {
        for (const CapabilityPair& pair : kCapabilityPairs)
            word |= (attributes1 & pair.attribute) ? pair.byDriver : pair.byFramework;
        // These two bits are copied straight from the SQL_CA1 mask, so the constants must keep the
        // same bit positions as their ODBC counterparts. They have no framework substitute.
        word |= attributes1 & (kCapLockExclusive | kCapLockUnlock);
    }
    // The row count comes from the second mask alone, so a word can be nonzero even when
    // attributes1 is zero.
    if (attributes2 & (SQL_CA2_CRC_EXACT | SQL_CA2_CRC_APPROXIMATE))
        word |= kCapRowCount;
    return word;
}

// The SQL_CA1 bits of the operations the framework offers by itself for a cursor type.
std::uint32_t frameworkAttributes(std::uint32_t word)
{
    std::uint32_t added = 0;
    // Reads the pair table in the opposite direction to capabilityWord. Bits the driver supplies
    // add nothing here, because the driver's own SQL_CA1 answer already names them.
    for (const CapabilityPair& pair : kCapabilityPairs)
        if (word & pair.byFramework)
            added |= pair.attribute;
    return added;
}
}  // namespace

std::string BaseConnection::getDriverFileName()
{
    std::string path = driverModulePath();
    std::size_t slash = path.find_last_of('/');
    // "/opt/lib/driver.so" gives "driver.so". A path without a slash is returned whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int BaseConnection::getDriverInfo(SQLUSMALLINT, InfoAnswer& answer)
{
    // The cleared answer has kind NotFound, and the return value is success. lookupInfoValue
    // therefore goes on to its NotFound case, where a few types still get a value from the
    // connection, instead of failing at once.
    answer = {};
    return 0;
}

int BaseConnection::isFunctionSupported(SQLUSMALLINT, bool& supported)
{
    // Accepts every id; getFunctions has already dropped the functions that are not built or that
    // an option hides.
    supported = true;
    return 0;
}

// ---- Resolving one type

int BaseConnection::getInfoValue(SQLUSMALLINT infoType, SQLUINTEGER& value)
{
    InfoAnswer answer;
    // A text answer counts as a failure here, and no error is posted for that mismatch. `value` is
    // written only on success.
    if (getInfoValue(infoType, answer) != 0 || !answer.isNumber())
        return 1;
    value = answer.number;
    return 0;
}

int BaseConnection::getInfoChar(SQLUSMALLINT infoType, char& character)
{
    InfoAnswer answer;
    if (getInfoValue(infoType, answer) != 0)
        return 1;
    // An empty text gives '\0' and still succeeds, so callers comparing with 'N' or ' ' simply
    // find no match.
    character = answer.text.empty() ? '\0' : answer.text.front();
    return 0;
}

// Step 1: the answers that follow from other answers, whatever the tables hold. `answered`
// stays false when the type goes on to the tables.
int BaseConnection::derivedInfoValue(SQLUSMALLINT infoType, InfoAnswer& answer, bool& answered)
{
    // Holds for each case that returns from the switch. A case that breaks out instead reaches the
    // end of the method, where it is reset to false and the tables are asked.
    answered = true;
    // Asks through the full getInfoValue, so the option adjustments count as well. The recursion
    // ends because the length types passed in have no case in the switch below. A text answer
    // counts as not zero.
    auto isZero = [this](SQLUSMALLINT type, bool& zero) {
        InfoAnswer other;
        if (getInfoValue(type, other) != 0)
            return 1;
        zero = other.isNumber() && other.number == 0;
        return 0;
    };
    auto firstChar = [this](SQLUSMALLINT type, char& c) { return getInfoChar(type, c); };
    bool zero = false;
    char c = 0;
    switch (infoType) {
    case SQL_DATA_SOURCE_NAME: answer = InfoAnswer::string(dataSourceName_); return 0;
    case SQL_DATABASE_NAME:
        // The name is blanked only when the option is set and the catalog length is 0. Otherwise
        // the type goes on to the tables, and lookupInfoValue can fall back on databaseName_.
        if (!(options_.workArounds & kWorkAroundNoDatabaseName))
            break;
        if (isZero(SQL_MAX_CATALOG_NAME_LEN, zero) != 0)
            return 1;
        if (!zero)
            break;
        answer = InfoAnswer::string("");
        return 0;
    case SQL_ACCESSIBLE_PROCEDURES:
    case SQL_PROCEDURES:
    case SQL_PROCEDURE_TERM:
        if (isZero(SQL_MAX_PROCEDURE_NAME_LEN, zero) != 0)
            return 1;
        if (!zero)
            break;
        // A maximum name length of 0 stands for no procedure support: the term becomes empty and
        // the two yes/no types answer "N".
        answer = InfoAnswer::string(infoType == SQL_PROCEDURE_TERM ? "" : "N");
        return 0;
    case SQL_SCHEMA_TERM:
    case SQL_SCHEMA_USAGE:
        if (isZero(SQL_MAX_SCHEMA_NAME_LEN, zero) != 0)
            return 1;
        if (!zero)
            break;
        // The usage is a 32-bit mask and the term a text. The kind has to fit the type, since
        // getInfo chooses what it writes from the kind.
        answer = infoType == SQL_SCHEMA_USAGE ? InfoAnswer::u32(0) : InfoAnswer::string("");
        return 0;
    case SQL_CATALOG_NAME_SEPARATOR:
    case SQL_CATALOG_TERM:
    case SQL_CATALOG_USAGE:
    case SQL_CATALOG_LOCATION:
        if (isZero(SQL_MAX_CATALOG_NAME_LEN, zero) != 0)
            return 1;
        if (!zero)
            break;
        // Three kinds for four types: the location is a 16-bit number, so answering it as u32
        // would make getInfo write 4 bytes into an application's 2-byte variable.
        answer = infoType == SQL_CATALOG_USAGE ? InfoAnswer::u32(0)
            : infoType == SQL_CATALOG_LOCATION ? InfoAnswer::u16(0)
                                               : InfoAnswer::string("");
        return 0;
    case SQL_CATALOG_NAME:
        if (isZero(SQL_MAX_CATALOG_NAME_LEN, zero) != 0)
            return 1;
        // Decided here in both cases, so a table row for this type is not consulted. A catalog
        // length of 128 gives "Y" and 0 gives "N".
        answer = InfoAnswer::string(zero ? "N" : "Y");
        return 0;
    case SQL_QUOTED_IDENTIFIER_CASE:
        // Without a quote character no name is quoted, so every name follows the case of plain
        // ones: an answer of 0 would lie outside the four cases ODBC defines.
        if (firstChar(SQL_IDENTIFIER_QUOTE_CHAR, c) != 0)
            return 1;
        // A single space is ODBC's way of saying that quoted identifiers are not supported.
        if (c != ' ')
            break;
        if (getInfoValue(SQL_IDENTIFIER_CASE, answer) != 0)
            return 1;
        answer = InfoAnswer::u16(answer.number);
        return 0;
    case SQL_OJ_CAPABILITIES:
        if (firstChar(SQL_OUTER_JOINS, c) != 0)
            return 1;
        if (c != 'N')
            break;
        // A data source that denies outer joins cannot list capabilities for them, so the mask is
        // forced to 0 whatever the tables hold.
        answer = InfoAnswer::u32(0);
        return 0;
    case SQL_SQL92_RELATIONAL_JOIN_OPERATORS:
        // The same rule in the SQL-92 names: no outer join of any kind.
        if (firstChar(SQL_OUTER_JOINS, c) != 0)
            return 1;
        if (c != 'N')
            break;
        // Calls the lookup directly: getInfoValue would come back to this same case and recurse
        // without end.
        if (lookupInfoValue(infoType, answer) != 0)
            return 1;
        // Only the three outer-join bits are cleared; inner, cross and other join bits from the
        // row stay.
        answer.number &=
            ~std::uint32_t{SQL_SRJO_LEFT_OUTER_JOIN | SQL_SRJO_RIGHT_OUTER_JOIN | SQL_SRJO_FULL_OUTER_JOIN};
        return 0;
    case SQL_LOCK_TYPES: {
        // Computed from the capability words of the three scrollable cursor types, not from a
        // table row, so the answer depends on cacheInfoAnswers having filled those words first.
        // The union means one cursor type with a lock kind is enough to report it.
        std::uint32_t words = cursorCapabilities(BaseCursorWord::Dynamic) | cursorCapabilities(BaseCursorWord::Keyset) |
            cursorCapabilities(BaseCursorWord::Static);
        std::uint32_t locks = 0;
        // Leaving locks unchanged can come from the driver or the framework; the exclusive and
        // unlock kinds below count only when the driver has them.
        if (words & (kCapLockNoChange | kCapLockNoChangeByFramework))
            locks |= SQL_LCK_NO_CHANGE;
        if (words & kCapLockExclusive)
            locks |= SQL_LCK_EXCLUSIVE;
        if (words & kCapLockUnlock)
            locks |= SQL_LCK_UNLOCK;
        answer = InfoAnswer::u32(locks);
        return 0;
    }
    case SQL_POS_OPERATIONS: {
        std::uint32_t words = cursorCapabilities(BaseCursorWord::Dynamic) | cursorCapabilities(BaseCursorWord::Keyset) |
            cursorCapabilities(BaseCursorWord::Static);
        std::uint32_t operations = 0;
        if (words & (kCapPosition | kCapPositionByFramework))
            operations |= SQL_POS_POSITION;
        if (words & (kCapRefresh | kCapRefreshByFramework))
            operations |= SQL_POS_REFRESH;
        if (words & (kCapPosUpdate | kCapPosUpdateByFramework))
            operations |= SQL_POS_UPDATE;
        if (words & (kCapPosDelete | kCapPosDeleteByFramework))
            operations |= SQL_POS_DELETE;
        // Adding rows is the one operation for which the forward-only word counts too.
        // cacheInfoAnswers puts bulk-add bits in that word but no position, refresh, update or
        // delete bits.
        if ((words | cursorCapabilities(BaseCursorWord::ForwardOnly)) & (kCapBulkAdd | kCapBulkAddByFramework))
            operations |= SQL_POS_ADD;
        answer = InfoAnswer::u32(operations);
        return 0;
    }
    case kInfoThreadModel: answer = InfoAnswer::u16(static_cast<std::uint32_t>(threadModel())); return 0;
    case kInfoPrivate1029:
        // Refused here, inside the resolution, so internal callers get the error as well.
        // kInfoPrivate1024 is refused only in answerGetInfo.
        if (attributes_.privateSwitch != 1) {
            postError(kKindNotImplemented);
            return 1;
        }
        answer = InfoAnswer::u32(7);
        return 0;
    default: break;
    }
    // Reached by the types without a case and by the cases whose condition did not hold.
    answered = false;
    return 0;
}

// Steps 2 and 3: the row that answers the type, and the work its kind needs.
int BaseConnection::lookupInfoValue(SQLUSMALLINT infoType, InfoAnswer& answer)
{
    // The flag takes precedence over any table row. adjustInfoValue still runs afterwards and may
    // turn the 254 into 0.
    if (infoType == SQL_MAX_CATALOG_NAME_LEN && (flags() & kConnUseLongQualifiers)) {
        answer = InfoAnswer::u16(254);
        return 0;
    }
    const InfoEntry* entry = nullptr;
    if (infoType == SQL_SCROLL_CONCURRENCY) {
        // Only the driver's own first table may widen what positioned statements can lock.
        entry = infoTables_ ? findInfoEntry(*infoTables_, infoType) : nullptr;
        if (!entry) {
            // Row operations compare the row's values wherever the server cannot position
            // itself, so optimistic concurrency by values is always there; locking only where
            // the server keeps the cursor's row.
            bool onServer = flags() & (kConnPositionedUpdateOnServer | kConnPositionedDeleteOnServer);
            answer = InfoAnswer::u32(SQL_SCCO_READ_ONLY | SQL_SCCO_OPT_VALUES | (onServer ? SQL_SCCO_LOCK : 0));
            return 0;
        }
    } else {
        entry = lookupInfoEntry(infoTables_, infoType);
    }
    // Clears whatever the caller's object held, so a type without a row is left with kind
    // NotFound.
    answer = {};
    if (entry) {
        answer.kind = entry->kind;
        answer.number = entry->number;
        if (entry->kind == InfoValueKind::String && entry->text)
            answer.text = entry->text;
        // The items are joined without a separator, so each must carry its own comma: "A,"
        // followed by "B" gives "A,B". A null list gives an empty text.
        if (entry->kind == InfoValueKind::StringList)
            for (const char* const* item = entry->list; item && *item; ++item)
                answer.text += *item;
    }
    if (answer.kind == InfoValueKind::AskDriver) {
        // The driver may answer with any kind that InfoAnswer can carry, including U32Max or a
        // display text id, which the switch below still converts. A list cannot be carried,
        // because InfoAnswer has no list field.
        if (getDriverInfo(infoType, answer) != 0)
            return 1;
        // A driver that sends the question back has no answer.
        if (answer.kind == InfoValueKind::AskDriver || answer.kind == InfoValueKind::StringList)
            answer.kind = InfoValueKind::NotFound;
    }
    // Reduces the table kinds to the ones callers handle: U16, U32 and String. isText and the size
    // chosen in getInfo depend on this.
    switch (answer.kind) {
    case InfoValueKind::U32Max: answer.kind = InfoValueKind::U32; break;
    case InfoValueKind::StringList: answer.kind = InfoValueKind::String; break;
    case InfoValueKind::ResourceString:
        // Id 0 stands for an empty text and loads nothing.
        answer = InfoAnswer::string(answer.number ? loadDriverString(answer.number) : std::string());
        break;
    // Three types have a fallback when neither table nor driver answers: the connection's database
    // name, its logon id, and, for the user name length, the schema name length. Any other type is
    // an error.
    case InfoValueKind::NotFound:
        if (infoType == SQL_DATABASE_NAME)
            answer = InfoAnswer::string(databaseName_);
        else if (infoType == SQL_USER_NAME)
            answer = InfoAnswer::string(logonId_);
        else if (infoType == SQL_MAX_USER_NAME_LEN)
            return getInfoValue(SQL_MAX_SCHEMA_NAME_LEN, answer);
        else {
            // A type no table knows is none this driver's ODBC version defines.
            postError(kKindInvalidInfoType);
            return 1;
        }
        break;
    default: break;
    }
    return 0;
}

// Step 4: what the connection's options make of the final answer.
void BaseConnection::adjustInfoValue(SQLUSMALLINT infoType, InfoAnswer& answer)
{
    switch (infoType) {
    case SQL_MAX_CATALOG_NAME_LEN:
        // Because derivedInfoValue asks for this length through getInfoValue, the 0 also reaches
        // the catalog answers: SQL_CATALOG_NAME becomes "N" and SQL_CATALOG_USAGE becomes 0.
        if (options_.workArounds & kWorkAroundNoCatalogLength)
            answer = InfoAnswer::u16(0);
        break;
    case SQL_MAX_DRIVER_CONNECTIONS:
        // In ODBC 0 means no limit or an unknown one. The rest of the driver sees 1 under this
        // option, while answerGetInfo turns it back into 0 for the application.
        if ((options_.workArounds & kWorkAroundOneConnection) && answer.number == 0)
            answer.number = 1;
        break;
    case SQL_SCROLL_OPTIONS:
        if (flags2_ & kConn2StaticEmulated)
            answer.number |= SQL_SO_STATIC;
        break;
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:
        // A distributed transaction ends on the coordinator's word: no cursor outlives it.
        if (enlistState_ != 0)
            answer = InfoAnswer::u16(SQL_CB_DELETE);
        break;
    default: break;
    }
}

// What SQLGetInfo answers, beyond what getInfoValue resolves for the rest of the driver.
int BaseConnection::answerGetInfo(SQLUSMALLINT infoType, InfoAnswer& answer)
{
    // Taken from the loaded module's path and answered before the tables are looked at.
    if (infoType == SQL_DRIVER_NAME) {
        answer = InfoAnswer::string(getDriverFileName());
        return 0;
    }
    // Applies to the application only. Internal callers, among them the SQL_QUOTED_IDENTIFIER_CASE
    // rule, still see the quote character that getInfoValue resolves.
    if (infoType == SQL_IDENTIFIER_QUOTE_CHAR && (options_.workArounds2 & kWorkAround2GraveQuote)) {
        answer = InfoAnswer::string("`");
        return 0;
    }
    // The alias is replaced before the lookup, so both the lookup and the switch below work on the
    // standard type.
    if (infoType == kInfoKeywordsAlias)
        infoType = SQL_KEYWORDS;
    else if (infoType == kInfoFileUsageAlias)
        infoType = SQL_FILE_USAGE;
    if (getInfoValue(infoType, answer) != 0)
        return 1;
    const std::uint32_t scrollWords = cursorCapabilities(BaseCursorWord::Dynamic) |
        cursorCapabilities(BaseCursorWord::Keyset) | cursorCapabilities(BaseCursorWord::Static);
    switch (infoType) {
    case SQL_MAX_DRIVER_CONNECTIONS:
        // Undoes the 1 that adjustInfoValue may have set, and also hides a 1 from the tables.
        // Limits above 1 pass unchanged.
        if ((options_.workArounds & (kWorkAroundShareConnection | kWorkAroundOneConnection)) && answer.number == 1)
            answer.number = 0;
        break;
    case SQL_MAX_CONCURRENT_ACTIVITIES:
        if (options_.workArounds2 & kWorkAround2NoConcurrentActivities)
            answer.number = 0;
        break;
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:
        // Only the application is told that cursors close; getInfoValue keeps answering
        // SQL_CB_DELETE to the driver's own code.
        if ((options_.workArounds & kWorkAroundCursorCloseForDelete) && answer.number == SQL_CB_DELETE)
            answer.number = SQL_CB_CLOSE;
        break;
    case SQL_MULT_RESULT_SETS:
        if ((options_.workArounds2 & kWorkAround2NoMultipleResults) && answer.text.starts_with('Y'))
            answer.text = "N";
        break;
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES1:
        // The framework's operations are added here and not in getInfoValue, because
        // cacheInfoAnswers builds the capability words from getInfoValue. Added there, they would
        // be counted as operations of the driver.
        answer.number |= frameworkAttributes(cursorCapabilities(BaseCursorWord::Dynamic));
        break;
    case SQL_KEYSET_CURSOR_ATTRIBUTES1:
        answer.number |= frameworkAttributes(cursorCapabilities(BaseCursorWord::Keyset));
        break;
    case SQL_STATIC_CURSOR_ATTRIBUTES1:
        answer.number |= frameworkAttributes(cursorCapabilities(BaseCursorWord::Static));
        if (cursorCapabilities(BaseCursorWord::Static) & kCapStaticEmulated)
            answer.number |= SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE | SQL_CA1_POSITIONED_UPDATE |
                SQL_CA1_POSITIONED_DELETE | SQL_CA1_SELECT_FOR_UPDATE;
        break;
    case SQL_STATIC_CURSOR_ATTRIBUTES2:
        if (cursorCapabilities(BaseCursorWord::Static) & kCapStaticEmulated)
            answer.number |= SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_OPT_VALUES_CONCURRENCY | SQL_CA2_CRC_EXACT |
                SQL_CA2_SIMULATE_TRY_UNIQUE;
        break;
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1:
        if (cursorCapabilities(BaseCursorWord::ForwardOnly) & kCapBulkAddByFramework)
            answer.number |= SQL_CA1_BULK_ADD;
        break;
    case SQL_FETCH_DIRECTION:
        if (scrollWords & kCapBookmarkByFramework)
            answer.number |= SQL_FD_FETCH_BOOKMARK;
        if (flags2_ & kConn2StaticEmulated)
            answer.number |= SQL_FD_FETCH_FIRST | SQL_FD_FETCH_LAST | SQL_FD_FETCH_PRIOR | SQL_FD_FETCH_ABSOLUTE |
                SQL_FD_FETCH_RELATIVE;
        break;
    case SQL_BOOKMARK_PERSISTENCE:
        if (scrollWords & kCapBookmarkByFramework)
            answer.number |= SQL_BP_UPDATE | SQL_BP_SCROLL;
        break;
    case kInfoPrivate1024:
        // The lookup has already run, so a failure there is reported first; this check then
        // withholds an answer that was found.
        if (attributes_.privateSwitch != 1) {
            postError(kKindNotImplemented);
            return 1;
        }
        break;
    default: break;
    }
    return 0;
}

int BaseConnection::getInfoValue(SQLUSMALLINT infoType, InfoAnswer& answer)
{
    bool answered = false;
    // Derived and looked-up answers both go through adjustInfoValue below. Nested questions enter
    // here too, so a derived answer is built from adjusted values. After a failure the contents of
    // `answer` mean nothing.
    if (derivedInfoValue(infoType, answer, answered) != 0)
        return 1;
    if (!answered && lookupInfoValue(infoType, answer) != 0)
        return 1;
    adjustInfoValue(infoType, answer);
    return 0;
}

// ---- SQLGetInfo and SQLGetInfoW

SQLRETURN BaseConnection::getInfo(SQLUSMALLINT infoType, SQLPOINTER infoValue, SQLSMALLINT bufferLength,
                                  SQLSMALLINT* stringLength)
{
    BaseConnectionCall call(*this, SQL_API_SQLGETINFO);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    InfoAnswer answer;
    if (answerGetInfo(infoType, answer) != 0)
        return call.exit(SQL_ERROR);
    if (answer.isText()) {
        // Only a text needs a valid length. A negative one is ignored for numbers, whose size is
        // fixed.
        if (bufferLength < 0) {
            postError(kKindInvalidLength);
            return call.exit(SQL_ERROR);
        }
        BaseOutString(infoValue, bufferLength, stringLength).setText(answer.text, narrowEncoding_);
        return call.exit(SQL_SUCCESS);
    }
    // An SQLUSMALLINT answer is 2 bytes and an SQLUINTEGER one 4, whatever the buffer length says.
    if (answer.kind == InfoValueKind::U16) {
        // memcpy is used because the application's pointer need not be aligned for the type. With
        // a null pointer the value is skipped but the length is still reported.
        SQLUSMALLINT value = static_cast<SQLUSMALLINT>(answer.number);
        if (infoValue)
            std::memcpy(infoValue, &value, sizeof value);
        if (stringLength)
            *stringLength = sizeof value;
    } else {
        // Takes everything that is neither text nor U16, which after lookupInfoValue means 32-bit
        // answers.
        SQLUINTEGER value = answer.number;
        if (infoValue)
            std::memcpy(infoValue, &value, sizeof value);
        if (stringLength)
            *stringLength = sizeof value;
    }
    return call.exit(SQL_SUCCESS);
}

// The text answers are fetched whole in the narrow encoding and converted whole, so the buffer
// the application sized for UTF-16 decides what fits, not a narrow buffer of half its size.
SQLRETURN BaseConnection::getInfoW(SQLUSMALLINT infoType, SQLPOINTER infoValue, SQLSMALLINT bufferLength,
                                   SQLSMALLINT* stringLength)
{
    BaseConnectionCall call(*this, SQL_API_SQLGETINFO, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    // The decision is made from the type before any answer exists, so isTextInfoType has to know
    // each type answered as text. One it misses would reach the application in the narrow
    // encoding.
    if (!isTextInfoType(infoType))
        return call.exit(getInfo(infoType, infoValue, bufferLength, stringLength));
    if (bufferLength < 0) {
        postError(kKindInvalidLength);
        return call.exit(SQL_ERROR);
    }
    std::u16string wide;
    SQLRETURN rc =
        fetchWholeTextW<SQLSMALLINT>(wide, narrowEncoding_, [&](char* buffer, SQLSMALLINT length, SQLSMALLINT* full) {
            return getInfo(infoType, buffer, length, full);
        });
    // On failure the application's buffer is left alone, since nothing has been set in it yet.
    if (!succeeded(rc))
        return call.exit(rc);
    // An application that declared itself ANSI reads the private texts (from kInfoKeywordsAlias, the
    // first private type, up) in the ANSI code page.
    const bool ansiAnswer = (flags() & kConnAnsiApplication) && infoType >= kInfoKeywordsAlias &&
        infoType != SQL_XOPEN_CLI_YEAR && infoType != SQL_DESCRIBE_PARAMETER && infoType != SQL_CATALOG_NAME &&
        infoType != SQL_COLLATION_SEQ;
    BaseOutString out(infoValue, bufferLength, stringLength);
    // The four types excluded above are standard ODBC ones whose numbers also lie above 1011, such
    // as SQL_CATALOG_NAME with 10003. The range test alone would treat them as private.
    if (ansiAnswer) {
        std::string ansi;
        if (convertFromUtf16(wide, ZoTextEncoding::Ansi, ansi) != 0)
            return call.exit(SQL_ERROR);
        out.setText(ansi, ZoTextEncoding::Ansi);
    } else {
        out.setTextW(wide);
    }
    return call.exit(rc);
}

// ---- SQLGetFunctions

SQLRETURN BaseConnection::getFunctions(SQLUSMALLINT functionId, SQLUSMALLINT* supported)
{
    BaseConnectionCall call(*this, SQL_API_SQLGETFUNCTIONS);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    // Without a place for the answer there is nothing to do, and the call still succeeds.
    if (!supported)
        return call.exit(SQL_SUCCESS);
    // Only a function the table marks built is offered: one not built yet answers HYC00, and the
    // driver manager answers a function not offered with IM001 without calling the driver.
    auto offered = [this](std::uint16_t id, bool& yes) {
        // Set first, so a function that is hidden or not built comes back as a plain "no" with
        // return value 0. Only a failing isFunctionSupported makes the whole call fail.
        yes = false;
        if ((id == SQL_API_SQLEXTENDEDFETCH && (options_.workArounds & kWorkAroundNoExtendedFetch)) ||
            (id == SQL_API_SQLSETDESCFIELD && (options_.workArounds & kWorkAroundNoSetDescField)) ||
            !isBuiltFunction(id))
            return 0;
        return isFunctionSupported(id, yes);
    };
    bool yes = false;
    if (functionId == SQL_API_ALL_FUNCTIONS) {
        // The ODBC 2 form: the caller's array holds 100 elements, one whole element per function
        // id.
        for (std::uint16_t id = 0; id < 100; ++id) {
            if (offered(id, yes) != 0)
                return call.exit(SQL_ERROR);
            supported[id] = yes ? SQL_TRUE : SQL_FALSE;
        }
    } else if (functionId == SQL_API_ODBC3_ALL_FUNCTIONS) {
        // The bitmap must start at zero because the loop only sets bits, and the application's
        // array may hold anything.
        std::fill_n(supported, SQL_API_ODBC3_ALL_FUNCTIONS_SIZE, SQLUSMALLINT{0});
        for (std::uint16_t id = 0; id < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * 16; ++id) {
            if (offered(id, yes) != 0)
                return call.exit(SQL_ERROR);
            // Each element holds 16 ids. Id 1001 goes to element 62 (1001 >> 4) as bit 9 (1001 &
            // 0xF), which is the mask 0x200.
            if (yes)
                supported[id >> 4] |= static_cast<SQLUSMALLINT>(1u << (id & 0xF));
        }
    } else {
        if (offered(functionId, yes) != 0)
            return call.exit(SQL_ERROR);
        *supported = yes ? SQL_TRUE : SQL_FALSE;
    }
    return call.exit(SQL_SUCCESS);
}

// ---- What the connect keeps

int BaseConnection::cacheInfoAnswers()
{
    SQLUINTEGER isolation = 0;
    InfoAnswer dbms;
    if (getInfoValue(SQL_DEFAULT_TXN_ISOLATION, isolation) != 0 || getInfoValue(SQL_DBMS_NAME, dbms) != 0)
        return 1;
    // The field has 16 bits, so larger values are capped: 0x10000 is stored as 0xFFFF, where a
    // plain cast would store 0.
    attributes_.isolation = static_cast<std::uint16_t>(std::min<SQLUINTEGER>(isolation, 0xFFFF));
    dbmsName_ = dbms.text;

    // Filled in the order of kTypes, with the first attribute mask of a cursor type at an even
    // index and the second after it. The index pairs used below depend on that order.
    SQLUINTEGER a[8] = {};
    static constexpr SQLUSMALLINT kTypes[8] = {
        SQL_STATIC_CURSOR_ATTRIBUTES1,       SQL_STATIC_CURSOR_ATTRIBUTES2,       SQL_DYNAMIC_CURSOR_ATTRIBUTES1,
        SQL_DYNAMIC_CURSOR_ATTRIBUTES2,      SQL_KEYSET_CURSOR_ATTRIBUTES1,       SQL_KEYSET_CURSOR_ATTRIBUTES2,
        SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2,
    };
    for (int i = 0; i < 8; ++i)
        if (getInfoValue(kTypes[i], a[i]) != 0)
            return 1;
    std::uint32_t* words = cursorCapabilities_;
    words[static_cast<int>(BaseCursorWord::Static)] = capabilityWord(a[0], a[1]);
    words[static_cast<int>(BaseCursorWord::Dynamic)] = capabilityWord(a[2], a[3]);
    words[static_cast<int>(BaseCursorWord::Keyset)] = capabilityWord(a[4], a[5]);
    // The driver has no static cursor but the framework emulates one. The fixed word replaces the
    // computed one entirely, including a row-count bit taken from a[1].
    if (a[0] == 0 && (flags2_ & kConn2StaticEmulated))
        words[static_cast<int>(BaseCursorWord::Static)] = 0xff0000;
    std::uint32_t forward = 0;
    // The forward-only word is not built by capabilityWord: it gets no bits for positioning,
    // refreshing, or positioned updates and deletes. It stays 0 when the driver reports no first
    // mask.
    if (const std::uint32_t f = a[6]; f != 0) {
        // Has to follow the assignments above, the emulated static word included. The framework
        // offers bookmarks for forward-only cursors only if some other word is nonzero.
        const bool othersOffer = words[0] | words[1] | words[2];
        forward |= (f & SQL_CA1_BULK_ADD) ? kCapBulkAdd : kCapBulkAddByFramework;
        if (f & SQL_CA1_BOOKMARK)
            forward |= kCapBookmark;
        else if (othersOffer)
            forward |= kCapBookmarkByFramework;
        forward |= (f & SQL_CA1_LOCK_NO_CHANGE) ? kCapLockNoChange : kCapLockNoChangeByFramework;
        forward |= f & (kCapLockExclusive | kCapLockUnlock);
    }
    words[static_cast<int>(BaseCursorWord::ForwardOnly)] = forward;

    InfoAnswer answer;
    if (getInfoValue(SQL_DATA_SOURCE_READ_ONLY, answer) != 0)
        return 1;
    // On a read-only data source each word keeps only bits 0 to 15 and bit 22, so the emulated
    // static word 0xff0000 becomes 0x400000. This must come after all four words are set, or a
    // later assignment would bring the removed bits back.
    if (answer.text == "Y")
        for (int i = 0; i < 4; ++i)
            words[i] &= 0x40ffff;
    if (getInfoValue(SQL_NEED_LONG_DATA_LEN, answer) != 0)
        return 1;
    // Any answer other than the spellings tested here fails the method, with the text received in
    // the message. The words and attributes stored earlier are not rolled back.
    if (answer.text == "N") {
        flags2_ &= ~kConn2NeedLongDataLength;
    } else if (answer.text == "Y" || answer.text == "y") {
        flags2_ |= kConn2NeedLongDataLength;
    } else {
        postErrorText(kKindGeneralError, 0, " SQL_NEED_LONG_DATA_LEN returned " + answer.text, narrowEncoding_);
        return 1;
    }
    return 0;
}
