// informix/infconn.cpp
//
// The Informix connection object: the defaults its constructor installs in the framework (the
// threading model, the information and keyword tables, the quote characters, how
// SQLBrowseConnect asks for the password), its statements, its display texts and the list of
// databases it offers as catalogs.
#include "informix/infconn.h"

#include <algorithm>

#include "foundation/zomemory.h"
#include "foundation/zomessages.h"
#include "foundation/zoprofile.h"
#include "foundation/zotextconv.h"
#include "informix/infstmt.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"
#include "sqli/SQLIXaResourceManager.h"

namespace {
// The longest display text handed out, in bytes.
constexpr std::size_t kDriverStringLimit = 511;
// SQL_ATTR_MAX_LENGTH above this is the longest value a column can hold anyway.
constexpr std::uint32_t kMaxLength = 2147483647;
// The longest "Databases" value read, in bytes.
constexpr std::size_t kDatabasesLimit = 1999;

// One piece of the "Databases" list: leading blanks dropped, and a piece that opens with a
// quote loses its quotes, a doubled quote inside standing for one.
std::string unquotedName(std::string_view piece)
{
    piece.remove_prefix(std::min(piece.find_first_not_of(' '), piece.size()));
    if (piece.empty() || (piece.front() != '\'' && piece.front() != '"'))
        return std::string(piece);
    const char quote = piece.front();
    std::string name;
    for (std::size_t i = 1; i < piece.size(); ++i) {
        if (piece[i] != quote) {
            name += piece[i];
        } else if (i + 1 < piece.size() && piece[i + 1] == quote) {
            name += quote;
            ++i;
        } else {
            break;
        }
    }
    return name;
}
}  // namespace

InfConnection::InfConnection(BaseEnv& environment) : BaseConnection(environment)
{
    setThreadModel(BaseThreadModel::ThreadPerConnection);
    infoTables_ = &infInfoTable();
    // Positioned UPDATE and DELETE go to the server, WHERE CURRENT OF a named cursor, except
    // under autocommit: a logged database keeps update cursors only inside a transaction.
    setFlags(kConnPositionedUpdateOnServer | kConnPositionedDeleteOnServer | kConnForUpdateCursors |
             kConnNoPositionedUnderAutocommit | kConnNoKeptSqlString);
    // A transaction manager reaches the connection's session through the XA switch (infxa.cpp).
    // It answers the coordinator's requests itself (single-pipe mode, framework/basedtc.cpp).
    setFlags(kConnXaEnlists | kConnSinglePipe);
    // The return value of {? = call} may be bound as output parameter 1.
    setFlags(kConnReturnValueOutput);
    // The login and every later wait for the server are bounded (infconnect.cpp).
    flags2_ |= kConn2LoginTimeout | kConn2ConnectionTimeout;
    attributes_.maxLength = kMaxLength;
    keywords_ = infKeywordTable();
    passwordBrowse_ = {.enabled = true, .required = true, .level = 1};
    quoteChars_[0] = '"';
    quoteChars_[1] = '\'';
}

// The session, its handler and the type table go with the connection even when the
// application freed the handle without a disconnect; the XA switch must find no record of it.
InfConnection::~InfConnection()
{
    if (xaResourceManager_)
        sqliRemoveXaResourceManager(xaResourceManager_.get());
}

std::unique_ptr<BaseStatement> InfConnection::allocateStatement()
{
    std::unique_ptr<InfStatement> statement = makeOrReport<InfStatement>(*this);
    if (!statement || statement->initStatement() != 0)
        return nullptr;
    return statement;
}

// The display texts (the driver and DBMS names, catalog terms, type names) come from the
// resource library as every message does; without it they are empty.
std::string InfConnection::loadDriverString(std::uint32_t id)
{
    std::u16string wide = loadMessageText(id);
    std::string narrow;
    utf16ToNarrow(wide, ZoTextEncoding::Ansi, narrow);
    // Cut whole characters off the end until the text fits.
    while (narrow.size() > kDriverStringLimit && !wide.empty()) {
        wide.pop_back();
        if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF)
            wide.pop_back();
        narrow.clear();
        utf16ToNarrow(wide, ZoTextEncoding::Ansi, narrow);
    }
    return narrow;
}

// The pieces are split at commas outside quotes; a quote opened by one character closes only at
// the same character, so "a,b" and 'it''s' each stay one name.
int InfConnection::loadDatabaseList()
{
    if (!databaseList_.empty())
        return 0;
    std::string text;
    if (!dataSourceName_.empty()) {
        char buffer[kDatabasesLimit + 1] = {};
        const std::size_t length =
            getProfileString(dataSourceName_.c_str(), "Databases", "", buffer, sizeof buffer, kOdbcIni);
        text.assign(buffer, std::min(length, kDatabasesLimit));
    }
    char open = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ',';
        if (open) {
            if (c == open)
                open = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            open = c;
            continue;
        }
        if (c != ',')
            continue;
        std::string name = unquotedName(std::string_view(text).substr(start, i - start));
        // An empty piece ends the list.
        if (name.empty())
            break;
        databaseList_.push_back(std::move(name));
        start = i + 1;
    }
    if (databaseList_.empty() && !databaseName_.empty())
        databaseList_.push_back(databaseName_);
    return 0;
}
