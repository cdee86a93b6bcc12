// setup/infs.cpp
//
// ConfigDSN without a window: the attribute list becomes one value per keyword row, and the data
// source is written, renamed or removed through the ODBC installer, which puts it in the file
// that SQLGetConfigMode names (SQLConfigDataSource selects the user's or the system's file).
// SQLWriteDSNToIni empties the section it writes, so only a new section goes through it: a data
// source that is reconfigured keeps every key it holds, and a renamed one is written whole under
// its new name before the old section goes. Diagnostics of the steps are collected on a list of
// the call's own; the one installer error that reports them is posted after the last installer
// call, since each installer call empties the queue.
#include "setup/infs.h"

#include <odbcinst.h>

#include <algorithm>
#include <cstring>

#include "foundation/zoerror.h"
#include "foundation/zomessages.h"
#include "foundation/zoprofile.h"
#include "foundation/zoscramble.h"
#include "foundation/zostring.h"
#include "foundation/zotext.h"
#include "foundation/zovalueparser.h"
#include "informix/infconn.h"
#include "setup/propshet.h"

namespace {
// A stored value is read whole, up to the longest line the installer keeps: a row such as
// AlternateServers holds up to 1000 characters, and a value cut on reading would be written back
// cut.
constexpr std::size_t kValueBuffer = kInstallerLineLimit + 1;

bool equalNoCase(std::string_view a, std::string_view b) { return equalCountedNoCase(a, b, ZoTextEncoding::Ansi); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string readStored(const std::string& section, const char* key)
{
    char buffer[kValueBuffer] = {};
    getProfileString(section.c_str(), key, "", buffer, sizeof buffer, kOdbcIni);
    return buffer;
}

// The key names of a data source's section, in file order. The installer keeps only the names
// that fit, so the buffer grows until the list leaves room.
std::vector<std::string> storedKeys(const std::string& section)
{
    std::vector<char> buffer(8192);
    std::size_t n = 0;
    while ((n = getProfileString(section.c_str(), nullptr, "", buffer.data(), buffer.size(), kOdbcIni)) + 2 >=
           buffer.size())
        buffer.resize(buffer.size() * 2);
    std::vector<std::string> keys;
    for (std::size_t at = 0; at < n && buffer[at];) {
        keys.emplace_back(buffer.data() + at);
        at += keys.back().size() + 1;
    }
    return keys;
}

// The text of the first diagnostic the call's steps posted, else the fallback.
std::string postedText(std::string fallback)
{
    ZoErrorList* list = currentErrorList();
    if (list && list->size() > 0 && list->at(0)->messageText() && *list->at(0)->messageText())
        return list->at(0)->messageText();
    return fallback;
}

int fail(SetupContext& context, std::uint32_t code, std::string text)
{
    if (context.failure.code == 0)
        context.failure = {code, std::move(text)};
    return 1;
}

int writeKey(SetupContext& context, const std::string& section, const std::string& key, const std::string& value)
{
    if (writeProfileString(section.c_str(), key.c_str(), value.c_str(), kOdbcIni) == 0)
        return 0;
    return fail(context, ODBC_ERROR_REQUEST_FAILED,
                postedText("The key " + key + " of the data source " + section + " could not be written."));
}

SetupTranslatorChooser translatorChooser = nullptr;

bool installerTranslator(void* window, std::string& name, std::string& library, std::uint32_t& option)
{
    char nameBuffer[64] = {};
    char libraryBuffer[261] = {};
    std::memcpy(nameBuffer, name.data(), std::min(name.size(), sizeof nameBuffer - 1));
    std::memcpy(libraryBuffer, library.data(), std::min(library.size(), sizeof libraryBuffer - 1));
    WORD nameLength = 0;
    WORD libraryLength = 0;
    DWORD chosen = option;
    if (!SQLGetTranslator(static_cast<HWND>(window), nameBuffer, sizeof nameBuffer - 1, &nameLength, libraryBuffer,
                          sizeof libraryBuffer - 1, &libraryLength, &chosen))
        return false;
    name = nameBuffer;
    library = libraryBuffer;
    option = static_cast<std::uint32_t>(chosen);
    return true;
}
}  // namespace

std::optional<std::size_t> SetupContext::rowOf(std::string_view keyword) const
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (equalNoCase(keyword, rows[i].longKeyword) ||
            (*rows[i].shortKeyword && equalNoCase(keyword, rows[i].shortKeyword)))
            return i;
    return std::nullopt;
}

SetupContext makeSetupContext(std::span<const BaseKeywordDescriptor> rows, SetupRequest request,
                              std::string_view driver, bool hasWindow)
{
    SetupContext context;
    context.request = request;
    context.hasWindow = hasWindow;
    context.driver = driver;
    context.rows.assign(rows.begin(), rows.end());
    context.values.resize(context.rows.size());
    return context;
}

int parseSetupAttributes(SetupContext& context, const char* attributes)
{
    // The list is read to its real end, however long: a list cut short would drop attributes. A
    // second text in parentheses, which a change or removal may carry, names no attribute.
    std::string list;
    std::size_t index = 0;
    for (const char* text = attributes; text && *text; text += std::strlen(text) + 1, ++index) {
        const std::string_view item(text);
        if (index == 1 && context.request != SetupRequest::Add && item.starts_with('(') && item.ends_with(')'))
            continue;
        list.append(item).push_back('\0');
    }

    ZoValueParser parser(list, '\0', false);
    if (parser.parse() != 0)
        return fail(context, ODBC_ERROR_INVALID_KEYWORD_VALUE, postedText("The attribute list is malformed."));

    if (const std::string* name = parser.takeValue("DSN"))
        context.passedName = context.workingName = *name;
    if (const std::string* file = parser.takeValue("SAVEFILE")) {
        context.saveFile = true;
        context.workingName = *file;
    }
    // A caller's address in attribute text would let any caller of ConfigDSN have the driver
    // write and free memory of its choice: the driver's own callers get the string directly.
    parser.takeValue("OutStrAddr");
    parser.takeValue("Driver");

    for (std::size_t i = 0; i < context.rows.size(); ++i) {
        const BaseKeywordDescriptor& row = context.rows[i];
        const std::string* given = parser.takeValue(row.longKeyword);
        if (!given && *row.shortKeyword)
            given = parser.takeValue(row.shortKeyword);
        if (given) {
            context.values[i] = *given;
            continue;
        }
        if (!context.saveFile && !context.workingName.empty()) {
            std::string stored = readStored(context.workingName, row.longKeyword);
            if (!stored.empty()) {
                context.values[i] = std::move(stored);
                continue;
            }
        }
        if (*row.defaultValue)
            context.values[i] = row.defaultValue;
    }

    parser.resetUsage();
    for (std::size_t i = 0; i < parser.count(); ++i) {
        const std::string& key = *parser.keyAt(i);
        if (!equalNoCase(key, "DSN") && !equalNoCase(key, "SAVEFILE") && !equalNoCase(key, "OutStrAddr") &&
            !equalNoCase(key, "Driver") && !context.rowOf(key))
            context.otherAttributes.emplace_back(key, *parser.valueAt(i));
    }
    return 0;
}

std::string comboNumber(std::string_view value)
{
    std::size_t digits = 0;
    while (digits < value.size() && isDigit(value[digits]))
        ++digits;
    std::size_t dash = digits;
    while (dash < value.size() && isBlank(value[dash]))
        ++dash;
    return std::string(digits > 0 && dash < value.size() && value[dash] == '-' ? value.substr(0, digits) : value);
}

std::string storedValue(const BaseKeywordDescriptor& row, std::string_view value)
{
    using Kind = BaseKeywordControlKind;
    if (row.controlKind == Kind::Combo || row.controlKind == Kind::ComboList)
        return comboNumber(value);
    if (row.controlKind == Kind::ScrambledEdit && !isScrambledValue(value))
        return encodeScrambledValue(value);
    return std::string(value);
}

int writeDataSource(SetupContext& context)
{
    const std::string& name = context.workingName;
    if (name.empty() || !SQLValidDSN(name.c_str()))
        return fail(context, ODBC_ERROR_INVALID_NAME, kInvalidNameText);
    const bool rename = !context.passedName.empty() && !equalNoCase(context.passedName, name);

    // A renamed data source takes along every key of the old section that no row and no
    // attribute of this call replaces.
    std::vector<std::pair<std::string, std::string>> carried;
    if (rename) {
        for (const std::string& key : storedKeys(context.passedName)) {
            const bool replaced = equalNoCase(key, "Driver") || context.rowOf(key) ||
                std::any_of(context.otherAttributes.begin(), context.otherAttributes.end(),
                            [&](const auto& a) { return equalNoCase(a.first, key); });
            if (!replaced)
                carried.emplace_back(key, readStored(context.passedName, key.c_str()));
        }
    }

    // A changed data source keeps its section; a new or renamed one starts from an empty one.
    if (context.request == SetupRequest::Configure && !rename) {
        if (writeKey(context, name, "Driver", context.driver) != 0)
            return 1;
    } else if (!SQLWriteDSNToIni(name.c_str(), context.driver.c_str())) {
        return fail(context, ODBC_ERROR_REQUEST_FAILED, "The data source " + name + " could not be written.");
    }
    for (const auto& [key, value] : carried)
        if (writeKey(context, name, key, value) != 0)
            return 1;
    for (const auto& [key, value] : context.otherAttributes)
        if (writeKey(context, name, key, value) != 0)
            return 1;
    for (std::size_t i = 0; i < context.rows.size(); ++i)
        if (context.values[i] &&
            writeKey(context, name, context.rows[i].longKeyword, storedValue(context.rows[i], *context.values[i])) != 0)
            return 1;

    if (rename && !SQLRemoveDSNFromIni(context.passedName.c_str()))
        return fail(context, ODBC_ERROR_REQUEST_FAILED,
                    "The data source " + name + " was written, but " + context.passedName + " could not be removed.");
    return 0;
}

int removeDataSource(SetupContext& context)
{
    if (context.workingName.empty() || !SQLRemoveDSNFromIni(context.workingName.c_str()))
        return fail(context, ODBC_ERROR_INVALID_DSN,
                    "The data source " + context.workingName + " could not be removed.");
    return 0;
}

std::string saveFileConnectionString(const SetupContext& context)
{
    std::string_view driver = context.driver;
    if (driver.size() >= 2 && driver.front() == '{' && driver.back() == '}')
        driver = driver.substr(1, driver.size() - 2);
    ZoString text;
    bool failed = text.assign("DRIVER=") || text.append(driver) || text.appendChar(';');
    for (std::size_t i = 0; i < context.rows.size() && !failed; ++i) {
        if (!context.values[i] || context.values[i]->empty())
            continue;
        // The file is read back as a connection string: a combo row gives its number, and a
        // value with a ";" in it stands in braces.
        const BaseKeywordDescriptor& row = context.rows[i];
        const bool combo =
            row.controlKind == BaseKeywordControlKind::Combo || row.controlKind == BaseKeywordControlKind::ComboList;
        const std::string value = combo ? comboNumber(*context.values[i]) : *context.values[i];
        failed = text.append(row.longKeyword) || text.appendChar('=') ||
            appendConnectValue(text, value, ';', ZoTextEncoding::Ansi) || text.appendChar(';');
    }
    if (failed)
        throw std::bad_alloc();
    return std::string(text.view());
}

SetupTranslatorChooser setTranslatorChooser(SetupTranslatorChooser chooser)
{
    SetupTranslatorChooser previous = translatorChooser;
    translatorChooser = chooser;
    return previous;
}

int addTranslatorKeywords(SetupContext& context, void* window)
{
    std::string name;
    std::string library;
    const std::optional<std::size_t> nameRow = context.rowOf("TranslationName");
    const std::optional<std::size_t> libraryRow = context.rowOf("TranslationDLL");
    if (nameRow && libraryRow) {
        name = context.values[*nameRow].value_or("");
        library = context.values[*libraryRow].value_or("");
    } else if (!context.workingName.empty()) {
        char buffer[262] = {};
        getProfileString(context.workingName.c_str(), "TranslationName", "", buffer, 65, kOdbcIni);
        name = buffer;
        getProfileString(context.workingName.c_str(), "TranslationDll", "", buffer, sizeof buffer, kOdbcIni);
        library = buffer;
    }
    std::uint32_t option = 0;
    if (!(translatorChooser ? translatorChooser : installerTranslator)(window, name, library, option))
        return 1;
    if (library.empty()) {
        name.clear();
        option = 0;
    }
    const std::pair<const char*, std::string> chosen[] = {
        {"TranslationName", name}, {"TranslationDll", library}, {"TranslationOption", std::to_string(option)}};
    for (const auto& [keyword, value] : chosen) {
        std::optional<std::size_t> row = context.rowOf(keyword);
        if (!row) {
            context.rows.push_back(
                {.longKeyword = keyword, .controlKind = BaseKeywordControlKind::Hidden, .shortKeyword = keyword});
            context.values.emplace_back();
            row = context.rows.size() - 1;
        }
        context.values[*row] = value;
    }
    return 0;
}

bool configDataSource(void* window, unsigned short request, const char* driver, const char* attributes,
                      std::string* connectionOut)
{
    // One counted reference to the resource library for the call, taken and released once.
    loadTaskResources();
    struct Release {
        ~Release() { freeTaskResources(); }
    } release;
    ZoErrorList diagnostics;
    ZoErrorListScope scope(&diagnostics);

    SetupContext context;
    bool done = false;
    try {
        if (request < ODBC_ADD_DSN || request > ODBC_REMOVE_DSN) {
            context.failure = {ODBC_ERROR_INVALID_REQUEST_TYPE,
                               "The request " + std::to_string(request) +
                                   " is not one of adding, changing or removing."};
        } else {
            context = makeSetupContext(infKeywordTable(), static_cast<SetupRequest>(request), driver ? driver : "",
                                       window != nullptr);
            bool saved = false;
            if (parseSetupAttributes(context, attributes) != 0)
                done = false;
            else if (context.request == SetupRequest::Remove)
                done = removeDataSource(context) == 0;
            else if (context.hasWindow && runSetupSheet(context, window, connectionOut, saved))
                done = saved;
            else if (context.saveFile) {
                // Without a sheet, a file data source is a connection string for the caller, and
                // nothing is written.
                if (connectionOut)
                    *connectionOut = saveFileConnectionString(context);
                done = true;
            } else
                done = writeDataSource(context) == 0;
        }
    } catch (const std::bad_alloc&) {
        context.failure = {ODBC_ERROR_OUT_OF_MEM, "Out Of Memory"};
        done = false;
    }
    if (!done && context.failure.code != 0)
        SQLPostInstallerError(context.failure.code, context.failure.text.c_str());
    return done;
}
