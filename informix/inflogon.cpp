// informix/inflogon.cpp
//
// The logon dialog's model, the conversation with the UI that shows it, and the connection it
// works on. The UI speaks UTF-8; the connection keeps its texts in its own narrow encoding, so
// every text is converted at the conversation's edge and nowhere else. A failed connect leaves
// the profile as it was: a mistyped host must not replace the data source's stored one.
#include "informix/inflogon.h"

#include <algorithm>

#include "foundation/zohelp.h"
#include "foundation/zomessages.h"
#include "foundation/zoprofile.h"
#include "foundation/zopromptwire.h"
#include "foundation/zotextconv.h"
#include "framework/baseoptions.h"
#include "framework/baseprompt.h"
#include "informix/infconn.h"
#include "resources/tzmessageids.h"
#include "sqli/SQLIClientAPI.h"

namespace {
constexpr std::size_t kTypedTextLimit = 255;  // characters
constexpr std::size_t kDriverValueSize = 256;
constexpr char kLogonTopic[] = "informixwplogon";
constexpr char kOptionsTopic[] = "informixwpoptions";
constexpr char kHelpContext[] = "ODBC";

// The fields of the values in the dialog's order, as kLogonFields names them.
std::string* fieldsOf(InfLogonValues& values, std::size_t index)
{
    std::string* fields[] = {&values.database, &values.host,    &values.port,
                             &values.server,   &values.logonId, &values.password};
    return fields[index];
}

std::string toWire(const std::string& text, ZoTextEncoding encoding)
{
    if (encoding == ZoTextEncoding::Utf8)
        return text;
    std::u16string wide;
    std::string out;
    return narrowToUtf16(text, encoding, wide) && utf16ToNarrow(wide, ZoTextEncoding::Utf8, out) ? out : text;
}

std::string fromWire(std::string text, ZoTextEncoding encoding)
{
    // 255 characters: count the bytes that do not continue a UTF-8 sequence.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++characters > kTypedTextLimit) {
            text.resize(i);
            break;
        }
    if (encoding == ZoTextEncoding::Utf8)
        return text;
    std::u16string wide;
    std::string out;
    return narrowToUtf16(text, ZoTextEncoding::Utf8, wide) && utf16ToNarrow(wide, encoding, out) ? out : text;
}

std::string wireText(const std::u16string& text)
{
    std::string out;
    utf16ToNarrow(text, ZoTextEncoding::Utf8, out);
    return out;
}

ZoPromptMessage logonForm(const InfLogonDialog& dialog, const InfLogonSubject& subject)
{
    const ZoTextEncoding encoding = subject.encoding();
    ZoPromptMessage form{.verb = "logon"};
    InfLogonValues values = dialog.values();
    for (std::size_t i = 0; i < std::size(kLogonFields); ++i)
        form.add(kLogonFields[i].key, toWire(*fieldsOf(values, i), encoding));
    wipeSecret(values.password);
    form.add("focus", kLogonFields[static_cast<std::size_t>(dialog.focus())].key);
    for (const std::string& name : dialog.databases())
        form.add("choice", toWire(name, encoding));
    form.add("source", toWire(subject.dataSourceName(), encoding));
    return form;
}

InfLogonValues typedValues(const ZoPromptMessage& event, ZoTextEncoding encoding)
{
    InfLogonValues values;
    for (std::size_t i = 0; i < std::size(kLogonFields); ++i)
        *fieldsOf(values, i) = fromWire(event.value(kLogonFields[i].key), encoding);
    return values;
}

int dialogFailed()
{
    postErrorMessage(kKindDialogFailed, kMsgDialogCannotCreate);
    return 1;
}

ZoPromptMessage messageBox(const std::u16string& text, const std::u16string& caption)
{
    ZoPromptMessage box{.verb = "message"};
    box.add("text", wireText(text)).add("caption", wireText(caption));
    return box;
}
}  // namespace

// ---- The model

int InfLogonDialog::initialize()
{
    values_ = subject_.logonValues();
    databases_.clear();
    return subject_.loadDatabases(databases_);
}

InfLogonField InfLogonDialog::focusFor(const InfLogonValues& values)
{
    if (!values.logonId.empty() || !values.password.empty())
        return InfLogonField::Password;
    if (!values.host.empty() || !values.port.empty() || !values.server.empty())
        return InfLogonField::LogonId;
    if (!values.database.empty())
        return InfLogonField::Host;
    return InfLogonField::Database;
}

bool InfLogonDialog::confirm(const InfLogonValues& typed, std::u16string& message)
{
    wipeSecret(values_.password);
    values_ = typed;
    subject_.takeLogonValues(typed);
    if (subject_.connect() != 0) {
        message = subject_.takeErrorText();
        return false;
    }
    writeProfile(subject_.logonValues());
    return true;
}

void InfLogonDialog::applyOptions(const std::string& host, const std::string& port, const std::string& server)
{
    InfLogonValues values = subject_.logonValues();
    values.host = values_.host = host;
    values.port = values_.port = port;
    values.server = values_.server = server;
    subject_.takeLogonValues(values);
    wipeSecret(values.password);
}

void InfLogonDialog::writeProfile(const InfLogonValues& used) const
{
    // Only a data source that exists remembers what was typed: a connect by DRIVER= has none, and
    // writing would make a section nobody asked for.
    const std::string source = subject_.dataSourceName();
    if (source.empty())
        return;
    char driver[kDriverValueSize] = {};
    if (getProfileString(source.c_str(), "Driver", "", driver, sizeof driver, kOdbcIni) == 0)
        return;
    // The connect succeeded: a value the profile refuses is not the application's failure.
    BaseErrorList discarded;
    ZoErrorListScope scope(&discarded);
    const struct {
        const char* key;
        const std::string& value;
    } kRemembered[] = {{"Database", used.database},
                       {"HostName", used.host},
                       {"PortNumber", used.port},
                       {"ServerName", used.server},
                       {"LogonID", used.logonId}};
    for (const auto& entry : kRemembered)
        writeProfileString(source.c_str(), entry.key, entry.value.c_str(), kOdbcIni);
}

// ---- The conversation with the UI

int runLogonDialog(InfLogonSubject& subject, BasePromptUi& ui)
{
    InfLogonDialog dialog(subject);
    if (dialog.initialize() != 0)
        return 1;
    if (ui.send(logonForm(dialog, subject)) != 0)
        return dialogFailed();
    const ZoTextEncoding encoding = subject.encoding();
    for (;;) {
        ZoPromptMessage event;
        if (ui.receive(event) != 0)
            return dialogFailed();
        if (event.verb == "ok") {
            InfLogonValues typed = typedValues(event, encoding);
            std::u16string text;
            const bool connected = dialog.confirm(typed, text);
            wipeSecret(typed.password);
            if (connected) {
                ui.send({.verb = "close"});
                return 0;
            }
            if (ui.send(messageBox(text, loadMessageText(kMsgDriverCaption))) != 0)
                return dialogFailed();
        } else if (event.verb == "cancel") {
            ui.send({.verb = "close"});
            return 0;
        } else if (event.verb == "options") {
            dialog.applyOptions(fromWire(event.value("host"), encoding), fromWire(event.value("port"), encoding),
                                fromWire(event.value("server"), encoding));
        } else if (event.verb == "help") {
            const char* topic = event.value("dialog") == "options" ? kOptionsTopic : kLogonTopic;
            const ZoHelpOutcome help = showHelpTopic(subject.driverName().c_str(), topic, kHelpContext);
            if (help.result == 1 && ui.send(messageBox(help.message, help.caption)) != 0)
                return dialogFailed();
        }
        // "shown" and anything newer than this driver: nothing to answer.
    }
}

// ---- The Informix connection as the dialog's subject

class InfConnectionLogon final : public InfLogonSubject {
public:
    explicit InfConnectionLogon(InfConnection& connection) : c_(connection) {}

    InfLogonValues logonValues() const override
    {
        return {c_.databaseName_, c_.hostName_, c_.portNumber_, c_.serverName_, c_.logonId_, c_.password_};
    }
    void takeLogonValues(const InfLogonValues& values) override
    {
        c_.databaseName_ = values.database;
        c_.hostName_ = values.host;
        c_.portNumber_ = values.port;
        c_.serverName_ = values.server;
        c_.logonId_ = values.logonId;
        c_.userName_ = values.logonId;
        wipeSecret(c_.password_);
        c_.password_ = values.password;
    }
    int loadDatabases(std::vector<std::string>& names) override
    {
        if (c_.loadDatabaseList() != 0)
            return 1;
        names = c_.databaseList();
        return 0;
    }
    int connect() override
    {
        // Each OK logs in on a session of its own: a login that failed halfway, or a server the
        // version check refused, leaves nothing the next one would have to undo.
        if (c_.renewSession() != 0)
            return 1;
        return c_.establishConnection();
    }
    std::u16string takeErrorText() override { return takeMessageBoxText(c_.diagnostics()); }
    std::string dataSourceName() const override { return c_.dataSourceName(); }
    std::string driverName() const override { return c_.options().driverDescription; }
    ZoTextEncoding encoding() const override { return c_.narrowEncoding(); }

private:
    InfConnection& c_;
};

int InfConnection::renewSession()
{
    if (session_ && session_->isConnected())
        session_->closeSession();
    session_ = makeOrReport<SQLIClientAPI>();
    if (!session_)
        return 1;
    session_->setDelimitedIdentifiers(delimitedIdentifiers_);
    return 0;
}

bool InfConnection::hasPromptUi() const { return promptUiAvailable(); }

int InfConnection::showLogonDialog()
{
    std::unique_ptr<BasePromptUi> ui = openPromptUi();
    if (!ui)
        return dialogFailed();
    InfConnectionLogon subject(*this);
    return runLogonDialog(subject, *ui);
}
