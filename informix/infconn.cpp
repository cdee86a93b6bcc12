// informix/infconn.cpp
//
// The Informix connection object: the defaults its constructor installs in the framework (the
// threading model, the information and keyword tables, the quote characters, how
// SQLBrowseConnect asks for the password), its statements and its display texts.
#include "informix/infconn.h"

#include "foundation/zomemory.h"
#include "foundation/zomessages.h"
#include "foundation/zotextconv.h"
#include "informix/infstmt.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"

namespace {
// The longest display text handed out, in bytes.
constexpr std::size_t kDriverStringLimit = 511;
// SQL_ATTR_MAX_LENGTH above this is the longest value a column can hold anyway.
constexpr std::uint32_t kMaxLength = 2147483647;
}  // namespace

InfConnection::InfConnection(BaseEnv& environment) : BaseConnection(environment)
{
    setThreadModel(BaseThreadModel::ThreadPerConnection);
    infoTables_ = &infInfoTable();
    // Positioned UPDATE and DELETE go to the server, WHERE CURRENT OF a named cursor.
    setFlags(kConnPositionedUpdateOnServer | kConnPositionedDeleteOnServer);
    // The login and every later wait for the server are bounded (infconnect.cpp).
    flags2_ |= kConn2LoginTimeout | kConn2ConnectionTimeout;
    attributes_.maxLength = kMaxLength;
    keywords_ = infKeywordTable();
    passwordBrowse_ = {.enabled = true, .required = true, .level = 1};
    quoteChars_[0] = '"';
    quoteChars_[1] = '\'';
}

// The session, its handler and the type table go with the connection even when the
// application freed the handle without a disconnect.
InfConnection::~InfConnection() = default;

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
