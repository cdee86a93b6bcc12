// framework/baseattr.h
//
// The values a connection keeps for its attributes: the two flag words, the cursor
// capability words built at connect, the statement options that new statements copy, and the
// attributes remembered so that every login of the handle applies them again. The connection's
// own attributes are 32-bit words, a 64-bit value from the application clamped before it is
// narrowed; the statement options keep the SQLULEN and pointer values whole.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/zoencoding.h"
#include "framework/base.h"

enum BaseConnectionFlag : std::uint32_t {
    kConnConnected = 0x1,
    kConnAnsiApplication = 0x2,
    kConnTransactionOpen = 0x4,
    kConnModifySql = 0x8,
    kConnLogonIdFromProfile = 0x10,
    kConnPasswordFromProfile = 0x20,
    kConnQuietMode = 0x40,
    kConnNoBrowseInProgress = 0x80,
    kConnUseLongQualifiers = 0x100,
    kConnApplicationUsingThreads = 0x200,
    kConnSetUnicodeWorkarounds = 0x800,
    kConnSessionLost = 0x1000,  // a request found the server session gone: the connection is dead
    kConnNoKeptSqlString = 0x2000,  // a text with markers keeps no copy of its analysis
    kConnDefaultParameters = 0x4000,  // SQL_DEFAULT_PARAM values may be sent
    kConnParameterTypesKept = 0x8000,  // parameter types are stored as bound, output included
    kConnForUpdateCursors = 0x20000,  // the server keeps FOR UPDATE cursors
    kConnPositionedUpdateOnServer = 0x40000,
    kConnPositionedDeleteOnServer = 0x80000,
    // Under autocommit the server has no FOR UPDATE cursors and no positioned statements.
    kConnNoPositionedUnderAutocommit = 0x100000,
    kConnReturnValueOutput = 0x1000000,  // parameter 1 may be an output parameter: {? = call}
    kConnDriverEnlists = 0x20000000,  // the driver enlists in distributed transactions itself
    kConnXaEnlists = 0x40000000,  // the connection can enlist through the XA switch
    kConnSinglePipe = 0x80000000,  // distributed transactions run in single-pipe mode
};

enum BaseConnectionFlag2 : std::uint32_t {
    kConn2EncryptionUpTo2 = 0x10,  // EncryptionMethod may also be 2
    kConn2Encryption3To5 = 0x20,  // EncryptionMethod may be 3, 4 or 5 instead of 1
    kConn2LoginTimeout = 0x80,  // SQL_ATTR_LOGIN_TIMEOUT can be set and read
    kConn2ConnectionTimeout = 0x100,  // SQL_ATTR_CONNECTION_TIMEOUT can be set and read
    kConn2UnicodeForms = 0x200,  // kAttrUnicodeForm and kAttrNarrowEncoding choose the text forms
    kConn2AsyncStatement = 0x400,
    kConn2AsyncConnection = 0x800,
    kConn2QueryTimeout = 0x1000,
    kConn2StaticToKeyset = 0x8000,
    kConn2StaticEmulated = 0x20000,  // static cursors are emulated when the driver has none
    kConn2NeedLongDataLength = 0x80000,
    kConn2FallbackMapping = 0x100000,  // EnableFallbackMapping
    kConn2Initial = 0x200000,
};

// The bits of the WorkArounds words that the information and attribute functions read.
enum BaseWorkAround : std::uint32_t {
    kWorkAroundCursorCloseForDelete = 0x1,  // a commit that deletes cursors closes them instead
    kWorkAroundNoCatalogLength = 0x2,
    kWorkAroundShareConnection = 0x4,
    kWorkAroundNoIndexQualifier = 0x10,  // SQLStatistics' INDEX_QUALIFIER reads NULL
    kWorkAroundUnbindAtClose = 0x20,  // SQLFreeStmt(SQL_CLOSE) also unbinds the columns
    kWorkAroundColumnNames = 0x40,  // a result column without a name is called C and its number
    kWorkAroundOneConnection = 0x100,
    kWorkAroundFirstOuterJoinOnly = 0x40000,  // an {oj} clause has its first join translated only
    kWorkAroundNoExtendedFetch = 0x400,
    kWorkAroundDropTrailingZeros = 0x10000,  // numbers as text lose the trailing zeros of their fraction
    kWorkAroundDatabaseKey = 0x800,  // the completed connection string says DATABASE=, not DB=
    kWorkAroundUpperCaseNames = 0x400000,  // catalog arguments not quoted are upper-cased
    kWorkAroundNoDatabaseName = 0x800000,  // no catalogs: no database name, no current catalog
    kWorkAroundAnsiFixed = 0x1000000,  // the ANSI-application switch is always on
    kWorkAroundNoSetDescField = 0x4000000,
};
enum BaseWorkAround2 : std::uint32_t {
    kWorkAround2GraveQuote = 0x1,
    kWorkAround2KeepParameters = 0x10,  // SQLFreeStmt(SQL_RESET_PARAMS) keeps the parameter bindings
    kWorkAround2DefaultDataSource = 0x20,  // a completed string with a password names DSN=Default
    kWorkAround2NoConcurrentActivities = 0x80,
    kWorkAround2NoMultipleResults = 0x400,
    kWorkAround2TypedDateTime = 0x800,  // SQL_C_DATE, SQL_C_TIME, SQL_C_TIMESTAMP bind as the ODBC 3 types
    kWorkAround2ReverseTypeRows = 0x4,  // SQLGetTypeInfo lists the rows of one type in reverse
    kWorkAround2PlainLiteralPrefixes = 0x200,  // SQLGetTypeInfo answers "{" and "}" for "{ts '" and the like
    kWorkAround2NarrowAscOrDesc = 0x2000,  // SQLStatistics' ASC_OR_DESC as SQL_C_WCHAR is one narrow byte
    kWorkAround2CatalogResetsCursor = 0x10000,  // a catalog call closes an open cursor instead of 24000
};

// One word per cursor type: the low bit of a pair says the driver does the operation, the high
// bit that the framework offers it without the driver.
enum BaseCursorCapability : std::uint32_t {
    kCapPosUpdate = 0x1,
    kCapPosUpdateByFramework = 0x10000,
    kCapPosDelete = 0x2,
    kCapPosDeleteByFramework = 0x20000,
    kCapRefresh = 0x4,
    kCapRefreshByFramework = 0x40000,
    kCapPosition = 0x8,
    kCapPositionByFramework = 0x80000,
    kCapBulkAdd = 0x10,
    kCapBulkAddByFramework = 0x100000,
    kCapLockNoChange = 0x20,
    kCapLockNoChangeByFramework = 0x200000,
    kCapBookmark = 0x40,
    kCapBookmarkByFramework = 0x400000,
    kCapLockExclusive = 0x80,
    kCapLockUnlock = 0x100,
    kCapRowCount = 0x200,
    kCapStaticEmulated = 0x800000,
};

enum class BaseCursorWord : int {
    Static = 0,
    Dynamic = 1,
    Keyset = 2,
    ForwardOnly = 3
};

struct BaseStatementOptions {
    enum Flag : std::uint32_t {
        kAsync = 0x1,
        kNoScan = 0x2,
        kRetrieveData = 0x4,
        kCursorChanged = 0x8,
        kMetadataId = 0x10
    };

    // The values are SQLULEN, as the attribute functions take and give them on 64 bits.
    SQLULEN maxLength = 0;
    SQLULEN queryTimeout = 0;
    SQLULEN maxRows = 0;
    SQLULEN cursorType = SQL_CURSOR_FORWARD_ONLY;
    SQLULEN concurrency = SQL_CONCUR_READ_ONLY;
    SQLULEN savedConcurrency = 0;  // a concurrency the next reset restores; 0 for none
    SQLULEN rowsetSize = 1;
    SQLULEN keysetSize = 0;  // written only by SQLSetScrollOptions
    SQLULEN useBookmarks = SQL_UB_OFF;
    SQLPOINTER fetchBookmarkPtr = nullptr;
    std::uint32_t optionFlags = kRetrieveData;
};

// The driver-private connection attributes the framework answers (baseconnattr.cpp); the
// Informix connection adds its own (kInfAttrCursorStability).
inline constexpr SQLINTEGER kAttrModifySql = 1043;  // kConnModifySql, read back as 0 or 1
inline constexpr SQLINTEGER kAttrUnicodeForm = 1061;  // the application's Unicode form
inline constexpr SQLINTEGER kAttrNarrowEncoding = 1062;  // the narrow-text encoding mode
inline constexpr SQLINTEGER kAttrPrivateSwitch = 1139;  // gates kInfoPrivate1024 and kInfoPrivate1029

// The connection attributes that SQLSetConnectAttr stores and SQLGetConnectAttr reads, with
// their values after construction.
struct BaseConnectionAttributes {
    std::uint16_t accessMode = SQL_MODE_READ_WRITE;
    std::uint32_t autocommit = SQL_AUTOCOMMIT_ON;
    std::uint16_t loginTimeout = 15;
    std::uint16_t connectionTimeout = 0;
    std::uint16_t isolation = 0;  // the current isolation, cached at connect
    std::uint32_t packetSize = 0;
    SQLPOINTER quietWindow = nullptr;
    std::uint32_t translateOption = 0;
    std::string translateLibrary;  // the loaded translation library; empty without one
    std::uint32_t privateSwitch = 1;  // kAttrPrivateSwitch
    bool ansiApplication = false;  // SQL_C_DEFAULT of the wide types means SQL_C_CHAR
    ZoTextEncoding unicodeForm = ZoTextEncoding::Ansi;  // kAttrUnicodeForm
    BaseStatementOptions statementDefaults;
    // Upper limits of statement options set on the connection; 0 is none.
    std::uint32_t maxLength = 0;
    std::uint32_t maxQueryTimeout = 0;
    std::uint32_t maxRows = 0;
    std::uint32_t maxRowsetSize = 10000;
};

// An attribute set by the application, replayed around every login of the handle. A text
// value is kept as an owned copy; any other value is the application's integer or pointer.
struct BaseBufferedAttr {
    SQLINTEGER attribute = 0;
    SQLPOINTER value = nullptr;
    SQLINTEGER length = 0;
    bool ownsText = false;
    std::string text;

    SQLPOINTER argument() { return ownsText ? static_cast<SQLPOINTER>(text.data()) : value; }
};
