// framework/baseconnect.cpp
//
// SQLConnect and SQLDriverConnect: which data source a connect reads, the order the options
// are read in (the framework's, the driver's keywords, the failover options), the attempts, and
// the completed connection string. A connect that fails at any step ends in resetConnection,
// so the handle is back where it was before; what the driver logged in with becomes the
// completed string, which SQLDriverConnect accepts again as it stands.
#include <cstring>

#include "foundation/zoprofile.h"
#include "foundation/zostring.h"
#include "foundation/zovalueparser.h"
#include "framework/baseconn.h"
#include "framework/baseenv.h"
#include "framework/basestring.h"

// Quote characters are ordinary characters here: a value loses enclosing quotes later, per option.
int parseConnectionText(ZoValueParser& parser)
{
    parser.setQuoteChars('\0', '\0', '\0');
    if (parser.addIdentifierChars("_.()") != 0)
        return 1;
    return parser.parse();
}

namespace {
constexpr std::size_t kDriverValueSize = 256;
constexpr char kDefaultDataSource[] = "Default";

bool isShared(const BaseConnection& connection)
{
    ZoLockGuard guard(baseLibrary().environmentLock);
    return connection.shareCount != 0;
}

// The first "DB=" that starts an attribute outside a braced value becomes "DATABASE=".
void spellOutDatabaseKey(std::string& text)
{
    bool braced = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (braced) {
            if (c == '}' && i + 1 < text.size() && text[i + 1] == '}')
                ++i;
            else if (c == '}')
                braced = false;
            continue;
        }
        if (c == '{') {
            braced = true;
            continue;
        }
        const bool atKey = i == 0 || text[i - 1] == ';';
        if (atKey && i + 3 <= text.size() && (c == 'D' || c == 'd') && (text[i + 1] == 'B' || text[i + 1] == 'b') &&
            text[i + 2] == '=') {
            text.replace(i, 2, "DATABASE");
            return;
        }
    }
}
}  // namespace

// ---- The driver's defaults

int BaseConnection::connectToServer()
{
    postError(kKindNotImplemented);
    return 1;
}

int BaseConnection::completeConnectString(SQLHWND, SQLUSMALLINT, ZoValueParser&) { return establishConnection(); }

// ---- Steps every connect shares

void BaseConnection::setDataSourceName(std::string_view name)
{
    dataSourceName_ = kDefaultDataSource;
    if (name.empty())
        return;
    const std::string section(name);
    char driver[kDriverValueSize] = {};
    if (getProfileString(section.c_str(), "Driver", "", driver, sizeof driver, kOdbcIni) != 0)
        dataSourceName_ = section;
}

int BaseConnection::establishConnection()
{
    applyBufferedAttributes();
    if (connectToServer() != 0)
        return 1;
    return finishConnect();
}

int BaseConnection::finishConnect()
{
    setFlags(kConnConnected);
    // ODBC 2 applications lock the rows they update where the server positions them.
    BaseStatementOptions& defaults = attributes_.statementDefaults;
    if (!environment().isOdbc2())
        defaults.concurrency = SQL_CONCUR_READ_ONLY;
    else
        defaults.concurrency = (flags() & (kConnPositionedUpdateOnServer | kConnPositionedDeleteOnServer))
            ? SQL_CONCUR_LOCK
            : SQL_CONCUR_VALUES;
    if (!environment().isOdbc2() && (flags2_ & kConn2UnicodeForms) && attributes_.unicodeForm == ZoTextEncoding::Ansi)
        attributes_.unicodeForm = ZoTextEncoding::Utf16;
    if (cacheInfoAnswers() != 0)
        return 1;
    applyBufferedAttributes();
    buildEscapeClasses();
    return 0;
}

void BaseConnection::buildEscapeClasses()
{
    escapeClasses_.fill(0);
    for (char quote : quoteChars_)
        if (quote != '\0')
            escapeClasses_[static_cast<unsigned char>(quote)] = 1;
    escapeClasses_['?'] = 2;
    escapeClasses_['{'] = 3;
    escapeClasses_['}'] = 4;
}

// ---- SQLConnect

SQLRETURN BaseConnection::connect(SQLCHAR* serverName, SQLSMALLINT serverNameLength, SQLCHAR* userName,
                                  SQLSMALLINT userNameLength, SQLCHAR* authentication, SQLSMALLINT authenticationLength)
{
    if (isShared(*this))
        return SQL_SUCCESS;
    BaseConnectionCall call(*this, SQL_API_SQLCONNECT);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (!BaseInString::isValidLength(serverName, serverNameLength) ||
        !BaseInString::isValidLength(userName, userNameLength) ||
        !BaseInString::isValidLength(authentication, authenticationLength)) {
        postError(kKindInvalidLength);
        return call.exit(SQL_ERROR);
    }
    const BaseInString server(serverName, serverNameLength, narrowEncoding_);
    const BaseInString user(userName, userNameLength, narrowEncoding_);
    const BaseInString password(authentication, authenticationLength, narrowEncoding_);
    setDataSourceName(server.view());
    logonId_.assign(user.view());
    wipeSecret(password_);
    password_.assign(password.view());
    const std::string text = "DSN=" + std::string(server.view());
    BaseFailoverOptions failover;
    if (readCommonOptions(call, text, nullptr, false) != 0 || readConnectOptions(nullptr) != 0 ||
        readFailoverOptions(nullptr, failover) != 0 ||
        connectWithFailover(call, failover, text, nullptr, SQL_DRIVER_NOPROMPT, nullptr) != 0) {
        resetConnection();
        return call.exit(SQL_ERROR);
    }
    return call.exit(SQL_SUCCESS);
}

// ---- SQLDriverConnect

SQLRETURN BaseConnection::driverConnect(SQLHWND window, SQLCHAR* inConnectionString, SQLSMALLINT inLength,
                                        SQLCHAR* outConnectionString, SQLSMALLINT bufferLength, SQLSMALLINT* outLength,
                                        SQLUSMALLINT driverCompletion)
{
    if (!BaseInString::isValidLength(inConnectionString, inLength) || bufferLength < 0) {
        BaseConnectionCall call(*this, SQL_API_SQLDRIVERCONNECT);
        if (call.entered())
            postError(kKindInvalidLength);
        return call.exit(SQL_ERROR);
    }
    const BaseInString input(inConnectionString, inLength, narrowEncoding_);
    if (isShared(*this)) {
        // The handle already stands for an open session: the string is handed back as given.
        BaseConnectionCall call(*this, SQL_API_SQLDRIVERCONNECT);
        BaseOutString(outConnectionString, bufferLength, outLength).setString(input);
        return call.exit(SQL_SUCCESS);
    }
    BaseConnectionCall call(*this, SQL_API_SQLDRIVERCONNECT);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    ZoValueParser parser(input.view(), ';', false, narrowEncoding_);
    if (parseConnectionText(parser) != 0)
        return call.exit(SQL_ERROR);
    // The driver manager writes a file data source itself once the connect succeeded; the
    // driver connects as it would without SAVEFILE.
    parser.takeValue("SAVEFILE");
    if (const std::string* name = parser.takeValue("DSN"))
        setDataSourceName(*name);
    else if (parser.hasKey("DRIVER"))
        dataSourceName_.clear();
    else
        dataSourceName_ = kDefaultDataSource;
    const SQLUSMALLINT completion = options_.driverCompatibility == 1 ? SQL_DRIVER_NOPROMPT : driverCompletion;
    BaseFailoverOptions failover;
    int failed = readCommonOptions(call, input.view(), &parser, true);
    if (failed == 0)
        failed = readConnectOptions(&parser);
    if (failed == 0)
        failed = readFailoverOptions(&parser, failover);
    if (failed == 0) {
        warnUnusedAttributes(parser);
        failed = connectWithFailover(call, failover, input.view(), window, completion, &parser);
    }
    if (failed != 0 || !isConnected()) {
        resetConnection();
        return call.exit(failed != 0 ? SQL_ERROR : SQL_NO_DATA);
    }
    // A connect the application cannot be told about is none: the session goes again.
    if (writeOutputString(parser, outConnectionString, bufferLength, outLength) != 0) {
        resetConnection();
        return call.exit(SQL_ERROR);
    }
    return call.exit(SQL_SUCCESS);
}

// The completed string: what the driver wrote into the parser, the data source and the
// credentials the connect used, in list order.
int BaseConnection::writeOutputString(ZoValueParser& parser, SQLCHAR* out, SQLSMALLINT bufferLength,
                                      SQLSMALLINT* outLength)
{
    if (!dataSourceName_.empty() && parser.setValue("DSN", dataSourceName_) != 0)
        return 1;
    if (!logonId_.empty() && parser.setValue("UID", logonId_, "LogonID") != 0)
        return 1;
    if (!password_.empty() && parser.setValue("PWD", password_, "Password") != 0)
        return 1;
    if ((options_.workArounds2 & kWorkAround2DefaultDataSource) && !parser.hasKey("DSN") && !password_.empty() &&
        parser.setValue("DSN", kDefaultDataSource) != 0)
        return 1;
    ZoString joined;
    if (parser.toConnectString(joined) != 0)
        return 1;
    std::string text(joined.view());
    if (joined.data())
        explicit_bzero(joined.data(), joined.view().size());
    if (options_.workArounds & kWorkAroundDatabaseKey)
        spellOutDatabaseKey(text);
    BaseOutString(out, bufferLength, outLength).setText(text, narrowEncoding_);
    wipeSecret(text);
    return 0;
}
