// framework/basebrowse.cpp
//
// SQLBrowseConnect: the driver's keyword table says which keywords each level asks for, less the
// ones the data source keeps. Every call merges what the application gave into the attributes
// gathered so far (read as SQLDriverConnect reads its string); once a level is complete the
// driver logs in with them. A failed login keeps the level, turns its diagnostics into warnings,
// ends the half-open session and asks for the same values again. A completed browse leaves the
// connection exactly as SQLDriverConnect would: attributes replayed, answers cached, escape
// classes built, and its string names the DRIVER or DSN it was given.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/zoprofile.h"
#include "foundation/zostring.h"
#include "foundation/zovalueparser.h"
#include "framework/baseconn.h"
#include "framework/basestring.h"

namespace {
bool sameKey(std::string_view a, std::string_view b) { return !b.empty() && ZoSubString(a).equalsNoCase(b); }

const BaseKeywordDescriptor* findKeyword(std::span<const BaseKeywordDescriptor> rows, std::string_view key)
{
    for (const BaseKeywordDescriptor& row : rows)
        if (sameKey(key, row.longKeyword) || sameKey(key, row.shortKeyword))
            return &row;
    return nullptr;
}

// The key a gathered attribute is kept under, and the other name of the same keyword.
std::string_view storedKey(const BaseKeywordDescriptor& row)
{
    return *row.shortKeyword ? row.shortKeyword : row.longKeyword;
}
std::string_view otherKey(const BaseKeywordDescriptor& row) { return *row.shortKeyword ? row.longKeyword : ""; }

bool names(const ZoValueParser& list, const BaseKeywordDescriptor& row)
{
    return list.hasKey(row.longKeyword) || (*row.shortKeyword && list.hasKey(row.shortKeyword));
}

// The value the list holds for the keyword, null when none.
const std::string* valueOf(ZoValueParser& list, const BaseKeywordDescriptor& row)
{
    const std::string* value = list.takeValue(row.longKeyword);
    if (!value && *row.shortKeyword)
        value = list.takeValue(row.shortKeyword);
    return value;
}

bool isSourceKey(std::string_view key) { return sameKey(key, "DSN") || sameKey(key, "DRIVER"); }
bool isDriverKey(std::string_view key) { return sameKey(key, "DRIVER"); }
bool isPasswordKey(std::string_view key) { return sameKey(key, "PWD") || sameKey(key, "Password"); }

struct Pair {
    std::string key;
    std::string value;
    bool asItStands;
    ~Pair() { wipeSecret(value); }
};
using Pairs = std::vector<Pair>;

Pairs pairsOf(const ZoValueParser& list)
{
    Pairs pairs;
    for (std::size_t i = 0; i < list.count(); ++i)
        pairs.push_back({*list.keyAt(i), *list.valueAt(i), list.standsAsItIsAt(i)});
    return pairs;
}

// A list with the given attributes, in order; null after the out-of-memory report.
std::unique_ptr<ZoValueParser> listOf(const Pairs& pairs, ZoTextEncoding encoding)
{
    std::unique_ptr<ZoValueParser> list = makeOrReport<ZoValueParser>(std::string_view(), ';', false, encoding);
    if (!list)
        return nullptr;
    for (const Pair& pair : pairs)
        if (list->setValue(pair.key, pair.value, {}, pair.asItStands) != 0)
            return nullptr;
    return list;
}

// The attributes as a connection string: 0, or 1 after the out-of-memory report.
int joined(const ZoValueParser& list, std::string& out)
{
    ZoString text;
    if (list.toConnectString(text) != 0)
        return 1;
    out.assign(text.view());
    if (text.data())
        explicit_bzero(text.data(), text.view().size());
    return 0;
}

// True when the data source keeps a value for the keyword (under its long or its short name):
// the connect takes it from there, so the browse does not ask for it. A browse that names a
// DRIVER reads no data source.
bool storedInDataSource(const std::string& dataSource, const BaseKeywordDescriptor& row, bool driverGiven)
{
    if (dataSource.empty() || driverGiven)
        return false;
    // A buffer of full size: the installer library keeps what a read answered, cut to the
    // buffer, and hands that to every later read of the key.
    char value[2048] = {};
    for (const char* key : {row.longKeyword, row.shortKeyword})
        if (*key && getProfileString(dataSource.c_str(), key, "", value, sizeof value, kOdbcIni) != 0)
            return true;
    return false;
}
}  // namespace

SQLRETURN BaseConnection::browseConnect(SQLCHAR* inConnectionString, SQLSMALLINT inLength, SQLCHAR* outConnectionString,
                                        SQLSMALLINT bufferLength, SQLSMALLINT* outLength)
{
    BaseConnectionCall call(*this, SQL_API_SQLBROWSECONNECT);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (!BaseInString::isValidLength(inConnectionString, inLength) || bufferLength < 0) {
        postError(kKindInvalidLength);
        return call.exit(SQL_ERROR);
    }
    const bool inProgress = !(flags() & kConnNoBrowseInProgress) && browseList_;
    if (!inProgress) {
        browseLevel_ = 0;
        browseList_ = listOf({}, narrowEncoding_);
        if (!browseList_)
            return call.exit(SQL_ERROR);
    }
    const BaseInString text(inConnectionString, inLength, narrowEncoding_);
    ZoValueParser input(text.view(), ';', false, narrowEncoding_);
    // Read as SQLDriverConnect reads its string: quotes are ordinary characters (PWD=it's).
    input.setQuoteChars('\0', '\0', '\0');
    std::string request;
    int rc = input.addIdentifierChars("_.()");
    if (rc == 0)
        rc = input.parse();
    if (rc == 0 && (!inProgress || input.hasKey("DSN"))) {
        if (const std::string* name = input.takeValue("DSN"))
            setDataSourceName(*name);
        else if (input.hasKey("DRIVER"))
            dataSourceName_.clear();
        else
            setDataSourceName({});
    }
    if (rc == 0)
        rc = browseStep(call, input, request);
    if (rc == 1) {
        resetConnection();
        return call.exit(SQL_ERROR);
    }
    if (rc == 2) {
        BaseOutString(outConnectionString, bufferLength, outLength).setText(request, narrowEncoding_);
        return call.exit(SQL_NEED_DATA);
    }
    std::string completed;
    if (joined(*browseList_, completed) != 0) {
        resetConnection();
        return call.exit(SQL_ERROR);
    }
    if (!dataSourceName_.empty())
        completed += ";DSN=" + dataSourceName_ + ";";
    BaseOutString(outConnectionString, bufferLength, outLength).setText(completed, narrowEncoding_);
    wipeSecret(completed);
    browseList_.reset();
    setFlags(kConnNoBrowseInProgress);
    return call.exit(SQL_SUCCESS);
}

// One call's work on the gathered attributes: 0 connected, 2 more values needed (the request
// in `request`), 1 failed.
int BaseConnection::browseStep(BaseConnectionCall& call, ZoValueParser& input, std::string& request)
{
    ZoValueParser& gathered = *browseList_;
    const std::uint16_t next = static_cast<std::uint16_t>(browseLevel_ + 1);
    // A value that contradicts one an earlier level connected with asks for this level again.
    bool conflict = false;
    for (std::size_t i = 0; browseLevel_ > 0 && i < input.count() && !conflict; ++i) {
        const BaseKeywordDescriptor* row = findKeyword(keywords_, *input.keyAt(i));
        if (!row || row->browseLevel == 0 || row->browseLevel > browseLevel_ || !names(gathered, *row))
            continue;
        if (*valueOf(gathered, *row) != *input.valueAt(i)) {
            postWarning(kKindUnknownAttribute);
            conflict = true;
        }
    }
    bool complete = !conflict;
    const bool driverGiven = input.hasKey("DRIVER") || gathered.hasKey("DRIVER");
    for (const BaseKeywordDescriptor& row : keywords_)
        if (row.browseLevel == next && !row.optional && !names(input, row) && !names(gathered, row) &&
            !storedInDataSource(dataSourceName_, row, driverGiven))
            complete = false;
    const Pairs before = pairsOf(gathered);
    bool other = false;
    for (std::size_t i = 0; !conflict && i < input.count(); ++i) {
        const std::string& key = *input.keyAt(i);
        const std::string& value = *input.valueAt(i);
        const bool asItStands = input.standsAsItIsAt(i);
        other = other || !isSourceKey(key);
        const BaseKeywordDescriptor* row = findKeyword(keywords_, key);
        int failed = 0;
        if (row && row->browseLevel > browseLevel_)
            failed = gathered.setValue(storedKey(*row), value, otherKey(*row), asItStands);
        else if (isPasswordKey(key) && passwordBrowse_.enabled && passwordBrowse_.level == next)
            failed = gathered.setValue("PWD", value, "Password", asItStands);
        else if (row && row->browseLevel > 0)
            continue;  // an earlier level's value, equal to the one kept
        else if (isDriverKey(key) && !gathered.hasKey("DRIVER"))
            // The completed string names the driver as the application did; the gathered DRIVER
            // also keeps the connect from reading a data source.
            failed = gathered.setValue("DRIVER", value, {}, asItStands);
        else if (!isSourceKey(key) && !isPasswordKey(key))
            failed = row ? gathered.setValue(storedKey(*row), value, otherKey(*row), asItStands)
                         : gathered.setValue(key, value, {}, asItStands);
        if (failed)
            return 1;
    }
    gathered.resetUsage();
    logonId_.clear();
    wipeSecret(password_);
    std::string text;
    const int unreadable = joined(gathered, text) != 0 || readCommonOptions(call, text, &gathered, true) != 0;
    wipeSecret(text);
    if (unreadable)
        return 1;
    bool loginFailed = false;
    if (complete && (other || !(flags() & kConnNoBrowseInProgress))) {
        ++browseLevel_;
        if (readConnectOptions(&gathered) != 0)
            return 1;
        ZoErrorList* list = currentErrorList();
        applyBufferedAttributes();
        if (connectToServer() != 0 || finishConnect() != 0) {
            loginFailed = true;
            --browseLevel_;
            // The session the failed attempt left half open goes now, not with the next attempt.
            releaseSession();
            clearFlags(kConnConnected);
            for (std::size_t i = 0; list && i < list->size(); ++i)
                list->at(i)->makeWarning();
            std::unique_ptr<ZoValueParser> restored = listOf(before, narrowEncoding_);
            if (!restored)
                return 1;
            browseList_ = std::move(restored);
        }
    }
    const std::uint16_t asked = static_cast<std::uint16_t>(browseLevel_ + 1);
    for (const BaseKeywordDescriptor& row : keywords_) {
        if (row.browseLevel != asked || names(*browseList_, row) ||
            storedInDataSource(dataSourceName_, row, browseList_->hasKey("DRIVER")))
            continue;
        if (row.optional)
            request += '*';
        if (*row.shortKeyword)
            request.append(row.shortKeyword).append(":");
        request.append(row.longKeyword).append("=");
        if (row.controlKind == BaseKeywordControlKind::ComboList)
            request.append("{").append(row.choices).append("}");
        else
            request += '?';
        request += ';';
    }
    if (passwordBrowse_.enabled && passwordBrowse_.level == asked && !browseList_->hasKey("PWD") &&
        !browseList_->hasKey("Password"))
        request += passwordBrowse_.required ? "PWD:Password=?;" : "*PWD:Password=?;";
    clearFlags(kConnNoBrowseInProgress);
    return !request.empty() || loginFailed ? 2 : 0;
}
