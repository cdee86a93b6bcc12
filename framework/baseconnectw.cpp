// framework/baseconnectw.cpp
//
// The Unicode twins of the three connects. Each converts its wide arguments into the
// connection's narrow text, in the code page the connection string or the data source names,
// runs the narrow connect inside its own bracket and hands the completed or requested connection
// string back as UTF-16, counted in characters. A connect cannot be run a second time to learn
// how long its answer is, so the narrow connect writes into a buffer as large as its 16-bit
// length allows; the application's buffer alone decides what is cut.
#include "foundation/ucnvapp.h"
#include "foundation/ucnvmib.h"
#include "foundation/zotextconv.h"
#include "framework/baseconn.h"
#include "framework/basewide.h"

namespace {
// The narrow answer in the application's buffer: terminated, never ending inside a surrogate
// pair, 01004 when cut, the whole length in characters. 0, or 1 after a failed conversion.
int writeWideAnswer(const BaseNarrowOutput& narrow, ZoTextEncoding encoding, SQLWCHAR* out, SQLSMALLINT bufferLength,
                    SQLSMALLINT* outLength)
{
    std::u16string wide;
    const int failed = narrow.toUtf16(encoding, wide);
    if (failed == 0)
        BaseOutString(out, bufferLength, outLength).setTextW(wide, true);
    wipeWide(wide);
    return failed;
}

int refuseBufferLength(SQLSMALLINT bufferLength)
{
    if (bufferLength >= 0)
        return 0;
    postError(kKindInvalidLength);
    return 1;
}
}  // namespace

// Converted in the code page of an earlier connection, a user name beyond ASCII would reach the
// server as another name; the narrow connect finds the same code page again.
int BaseConnection::takeCodePageOf(const SQLWCHAR* text, SQLSMALLINT length, bool namedOnly)
{
    if (isConnected() || !text || (length < 0 && length != SQL_NTS))
        return 0;  // the conversion refuses such a length; the code page does not matter
    const auto* units = reinterpret_cast<const char16_t*>(text);
    const std::u16string_view wide =
        length == SQL_NTS ? std::u16string_view(units) : std::u16string_view(units, static_cast<std::size_t>(length));
    std::u16string source;
    bool hasDriver = false;
    std::int32_t mib = findAppCodePage(wide, source, &hasDriver);
    if (mib == kNoCodePage && namedOnly)
        return 0;
    if (mib == kNoCodePage) {
        std::string name;
        if (!hasDriver && !utf16ToNarrow(source, ZoTextEncoding::Ansi, name))
            name.clear();
        setDataSourceName(name);
        mib = applicationCodePage(hasDriver ? nullptr : dataSourceName_.c_str());
    }
    return useApplicationCodePage(mib);
}

SQLRETURN BaseConnection::connectW(SQLWCHAR* serverName, SQLSMALLINT serverNameLength, SQLWCHAR* userName,
                                   SQLSMALLINT userNameLength, SQLWCHAR* authentication,
                                   SQLSMALLINT authenticationLength)
{
    BaseConnectionCall call(*this, SQL_API_SQLCONNECT, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    BaseWideArgument server;
    BaseWideArgument user;
    BaseWideArgument password;
    // The data source's code page is the connection's before the user name is converted.
    if (server.convert(serverName, serverNameLength, narrowEncoding_) != 0)
        return call.exit(SQL_ERROR);
    if (!isConnected()) {
        setDataSourceName(server.text() ? reinterpret_cast<const char*>(server.text()) : "");
        if (useApplicationCodePage(applicationCodePage(dataSourceName_.c_str())) != 0)
            return call.exit(SQL_ERROR);
    }
    if (user.convert(userName, userNameLength, narrowEncoding_) != 0 ||
        password.convert(authentication, authenticationLength, narrowEncoding_) != 0)
        return call.exit(SQL_ERROR);
    return call.exit(
        connect(server.text(), server.length16(), user.text(), user.length16(), password.text(), password.length16()));
}

SQLRETURN BaseConnection::driverConnectW(SQLHWND window, SQLWCHAR* inConnectionString, SQLSMALLINT inLength,
                                         SQLWCHAR* outConnectionString, SQLSMALLINT bufferLength,
                                         SQLSMALLINT* outLength, SQLUSMALLINT driverCompletion)
{
    BaseConnectionCall call(*this, SQL_API_SQLDRIVERCONNECT, true);
    if (!call.entered() || refuseBufferLength(bufferLength) != 0)
        return call.exit(SQL_ERROR);
    BaseWideArgument input;
    if (takeCodePageOf(inConnectionString, inLength, false) != 0 ||
        input.convert(inConnectionString, inLength, narrowEncoding_) != 0)
        return call.exit(SQL_ERROR);
    BaseNarrowOutput narrow;
    const SQLRETURN rc = driverConnect(window, input.text(), input.length16(), narrow.data(), narrow.size(),
                                       &narrow.length, driverCompletion);
    if (!succeeded(rc))
        return call.exit(rc);
    // As in the narrow form, a connect the application cannot be told about is none.
    if (writeWideAnswer(narrow, narrowEncoding_, outConnectionString, bufferLength, outLength) != 0) {
        resetConnection();
        return call.exit(SQL_ERROR);
    }
    return call.exit(rc);
}

// The request of a level (SQL_NEED_DATA) is converted as the completed string is.
SQLRETURN BaseConnection::browseConnectW(SQLWCHAR* inConnectionString, SQLSMALLINT inLength,
                                         SQLWCHAR* outConnectionString, SQLSMALLINT bufferLength,
                                         SQLSMALLINT* outLength)
{
    BaseConnectionCall call(*this, SQL_API_SQLBROWSECONNECT, true);
    if (!call.entered() || refuseBufferLength(bufferLength) != 0)
        return call.exit(SQL_ERROR);
    BaseWideArgument input;
    // A later step of the browse names no data source again: only a code page it names counts.
    if (takeCodePageOf(inConnectionString, inLength, true) != 0 ||
        input.convert(inConnectionString, inLength, narrowEncoding_) != 0)
        return call.exit(SQL_ERROR);
    BaseNarrowOutput narrow;
    const SQLRETURN rc = browseConnect(input.text(), input.length16(), narrow.data(), narrow.size(), &narrow.length);
    if (!succeeded(rc) && rc != SQL_NEED_DATA)
        return call.exit(rc);
    if (writeWideAnswer(narrow, narrowEncoding_, outConnectionString, bufferLength, outLength) != 0) {
        if (isConnected())
            resetConnection();
        return call.exit(SQL_ERROR);
    }
    return call.exit(rc);
}
