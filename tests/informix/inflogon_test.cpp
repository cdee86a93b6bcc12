// The logon dialog: its model with a fake connection (where the focus starts, OK with a wrong
// and then the right password, Cancel, the Options and Help buttons, which data sources remember
// what was typed and in which file), and SQLDriverConnect prompting through a scripted UI on the
// real Informix connection against the test server (which completion modes and windows prompt,
// SQL_NO_DATA for a cancelled dialog, the server's error shown while the dialog stays open).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/zohelp.h"
#include "foundation/zomessages.h"
#include "foundation/zotextconv.h"
#include "framework/baseenv.h"
#include "framework/baseprompt.h"
#include "informix/infconn.h"
#include "informix/inflogon.h"
#include "resources/tzmessageids.h"
#include "support/diagnostics_capture.h"
#include "support/ifx_session.h"
#include "support/scratch_profile.h"
#include "support/scripted_ui.h"

namespace {
// Builds the event a UI sends for OK. Its keys are the ones the logon form itself uses, so a value
// typed under "uid" comes back as logonId and one under "pwd" as password.
ZoPromptMessage okEvent(const InfLogonValues& v)
{
    ZoPromptMessage ok{.verb = "ok"};
    ok.add("database", v.database).add("host", v.host).add("port", v.port).add("server", v.server);
    ok.add("uid", v.logonId).add("pwd", v.password);
    return ok;
}

// A connection that takes only one password and says why it refused the others.
struct FakeConnection final : InfLogonSubject {
    // What the dialog reads to fill the form and overwrites with what was typed. Tests set it
    // beforehand and read it back to see what an event changed.
    InfLogonValues held;
    std::vector<std::string> databases;
    std::string source = "Dev";
    std::string rightPassword = "secret";
    bool connected = false;
    // Counts refused attempts too, so a test can tell one OK from two and Cancel from either.
    int connects = 0;

    InfLogonValues logonValues() const override { return held; }
    void takeLogonValues(const InfLogonValues& values) override { held = values; }
    int loadDatabases(std::vector<std::string>& names) override
    {
        names = databases;
        return 0;
    }
    // Judges the password held at this moment, so the dialog has to hand over the typed values
    // before it connects. A nonzero result means refused, and the dialog then shows the text of
    // takeErrorText.
    int connect() override
    {
        ++connects;
        connected = held.password == rightPassword;
        return connected ? 0 : 1;
    }
    std::u16string takeErrorText() override { return u"[Norvane][ODBC Informix driver][Informix]-951 refused"; }
    // The profile section the typed values may be written to. An empty name stands for a
    // connection made with DRIVER= alone.
    std::string dataSourceName() const override { return source; }
    std::string driverName() const override { return "Norvane Informix"; }
    ZoTextEncoding encoding() const override { return ZoTextEncoding::Utf8; }
};

// The fields in order are database, host, port, server, logon ID and password. The password equals
// FakeConnection's rightPassword, and the other values differ from those in kUserDev, so a
// rewritten profile can be told from an untouched one.
const InfLogonValues kTyped{"sales", "db1.example", "9088", "ol_sales", "ann", "secret"};
const char kInst[] = "[Norvane Informix]\nDriver=/x/tzifcl24.so\n";
// Holds no PortNumber and no ServerName, so remembering kTyped has to add keys here as well as
// replace the old ones.
const char kUserDev[] = "[Dev]\nDriver=Norvane Informix\nDatabase=olddb\nHostName=oldhost\nLogonID=olduser\n";

std::string field(const ZoPromptMessage& m, const char* key) { return m.value(key); }
}  // namespace

// Host, port and server count as one group: any of them filled moves the focus on to the logon ID.
// With database "d" and port "1" the focus is the logon ID although host and server are empty,
// while database "d" alone leads to the host. A filled password keeps the focus, as no field
// follows it.
TEST(LogonDialog, TheFocusStartsAfterTheLastFieldFilled)
{
    const struct {
        InfLogonValues values;
        InfLogonField focus;
    } cases[] = {
        {{}, InfLogonField::Database},
        {{.database = "d"}, InfLogonField::Host},
        {{.host = "h"}, InfLogonField::LogonId},
        {{.database = "d", .port = "1"}, InfLogonField::LogonId},
        {{.server = "s"}, InfLogonField::LogonId},
        {{.database = "d", .logonId = "u"}, InfLogonField::Password},
        {{.password = "p"}, InfLogonField::Password},
        {{"d", "h", "1", "s", "u", "p"}, InfLogonField::Password},
    };
    for (const auto& c : cases) {
        FakeConnection connection;
        connection.held = c.values;
        ScriptedUi ui;
        // The script has to end the dialog. If the events ran out instead, runLogonDialog would
        // return 1.
        ui.events = {{.verb = "cancel"}};
        // Cancel is no failure of the dialog: it returns 0 as a successful logon does, and only
        // the connection's own state tells the two apart.
        ASSERT_EQ(runLogonDialog(connection, ui), 0);
        // The rule is checked twice, as the plain function and as the name that reaches the UI in
        // the form.
        EXPECT_EQ(InfLogonDialog::focusFor(c.values), c.focus);
        // Indexed by the enumerator's value, so the names must stay in the order of InfLogonField.
        const char* keys[] = {"database", "host", "port", "server", "uid", "pwd"};
        EXPECT_EQ(field(ui.sent.front(), "focus"), keys[static_cast<int>(c.focus)]);
    }
}

TEST(LogonDialog, TheFormShowsTheValuesAndTheDataSourcesDatabases)
{
    FakeConnection connection;
    connection.held = {"db2", "h", "9088", "s", "u", "pw"};
    connection.databases = {"db1", "db2", "my db"};
    ScriptedUi ui;
    ui.events = {{.verb = "cancel"}};
    ASSERT_EQ(runLogonDialog(connection, ui), 0);
    // The form is sent once, and "close" follows even when the user cancels.
    ASSERT_EQ(ui.verbs(), (std::vector<std::string>{"logon", "close"}));
    const ZoPromptMessage& form = ui.sent.front();
    // The key "choice" is repeated, once for each database, and values() collects them in order.
    // The database selected at the moment travels separately under "database".
    EXPECT_EQ(form.values("choice"), connection.databases);
    EXPECT_EQ(field(form, "database"), "db2");
    EXPECT_EQ(field(form, "pwd"), "pw");
    EXPECT_EQ(field(form, "source"), "Dev");
    EXPECT_EQ(connection.connects, 0) << "Cancel never connects";
    EXPECT_FALSE(connection.connected);
}

TEST(LogonDialog, AWrongPasswordShowsTheErrorAndLeavesTheProfileUntilTheConnectSucceeds)
{
    EXPECT_EQ(runInChild([] {
                  ScratchProfile scratch(kUserDev, "", kInst);
                  const std::string before = ScratchProfile::read(scratch.userFile());
                  FakeConnection connection;
                  InfLogonValues wrong = kTyped;
                  // Differs from the right password only in the case of its last letter.
                  wrong.password = "secreT";
                  ScriptedUi ui;
                  ui.events = {okEvent(wrong), okEvent(kTyped)};
                  // Runs just before the event of that index is handed out. Index 1 therefore
                  // falls after the first connect was refused and before the second OK, the one
                  // moment at which a write made too early would show.
                  ui.beforeEvent = [&](std::size_t index) {
                      if (index == 1) {
                          EXPECT_EQ(ScratchProfile::read(scratch.userFile()), before);
                      }
                  };
                  ASSERT_EQ(runLogonDialog(connection, ui), 0);
                  EXPECT_TRUE(connection.connected);
                  EXPECT_EQ(connection.connects, 2);
                  // There is one "logon" for two attempts: the error goes to the form already
                  // open, which is not sent again.
                  ASSERT_EQ(ui.verbs(), (std::vector<std::string>{"logon", "message", "close"}));
                  EXPECT_EQ(field(ui.sent[1], "text"), "[Norvane][ODBC Informix driver][Informix]-951 refused");
                  std::string caption;
                  // The expected caption is loaded from the message resources and converted from
                  // UTF-16 to the encoding the fake connection reports, so rewording the resource
                  // does not break the test.
                  utf16ToNarrow(loadMessageText(kMsgDriverCaption), ZoTextEncoding::Utf8, caption);
                  EXPECT_EQ(field(ui.sent[1], "caption"), caption);

                  const std::string after = ScratchProfile::read(scratch.userFile());
                  // Database, HostName and LogonID replace old values, while PortNumber and
                  // ServerName are new to the section.
                  for (const char* line : {"Database=sales", "HostName=db1.example", "PortNumber=9088",
                                           "ServerName=ol_sales", "LogonID=ann"})
                      EXPECT_NE(after.find(line), std::string::npos) << line << " in\n" << after;
                  EXPECT_EQ(after.find("secret"), std::string::npos) << "the password is never written";
                  // The old logon ID must be gone, which shows that its line was replaced and not
                  // followed by a second one.
                  EXPECT_EQ(after.find("olduser"), std::string::npos);
              }),
              0);
}

// A source found in the user file changes only that file, and one found in the system file only
// the other. A name found in neither gets no new section.
TEST(LogonDialog, OnlyAnExistingDataSourceRemembersAndInTheFileThatHoldsIt)
{
    const char kSystem[] = "[Sys]\nDriver=Norvane Informix\nHostName=syshost\n";
    const struct {
        const char* source;
        bool userChanges;
        bool systemChanges;
    } cases[] = {
        {"Dev", true, false},
        {"Sys", false, true},
        {"", false, false},  // DRIVER=, no data source
        {"Nowhere", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(runInChild([&] {
                      ScratchProfile scratch(kUserDev, kSystem, kInst);
                      // Both files are kept as they were before the dialog, because each case must
                      // also show which file was left alone.
                      const std::string user = ScratchProfile::read(scratch.userFile());
                      const std::string system = ScratchProfile::read(scratch.systemFile());
                      FakeConnection connection;
                      connection.source = c.source;
                      ScriptedUi ui;
                      ui.events = {okEvent(kTyped)};
                      ASSERT_EQ(runLogonDialog(connection, ui), 0);
                      // Values are remembered only after a successful connect, so without this
                      // check the cases that expect no change would also pass for a logon that
                      // failed.
                      ASSERT_TRUE(connection.connected);
                      EXPECT_EQ(ScratchProfile::read(scratch.userFile()) != user, c.userChanges);
                      EXPECT_EQ(ScratchProfile::read(scratch.systemFile()) != system, c.systemChanges);
                      // A difference alone would not show what was written, so the typed host is
                      // looked for in place of "syshost".
                      if (c.systemChanges) {
                          EXPECT_NE(ScratchProfile::read(scratch.systemFile()).find("HostName=db1.example"),
                                    std::string::npos);
                      }
                  }),
                  0);
    }
}

TEST(LogonDialog, OptionsChangeTheAddressAndHelpShowsTheLogonTopic)
{
    // Static because the spawner below captures nothing and could not reach an ordinary local
    // variable.
    static std::vector<std::vector<std::string>> spawned;
    EXPECT_EQ(runInChild([] {
                  ScratchProfile scratch("", "",
                                         "[Norvane Informix]\nDriver=/x/tzifcl24.so\nHelpRootDirectory=/opt/tz/help\n");
                  setHelpSpawner([](const std::vector<std::string>& arguments) {
                      spawned.push_back(arguments);
                      return 0;
                  });
                  FakeConnection connection;
                  connection.held = kTyped;
                  ScriptedUi ui;
                  // Carries only the three address fields. The dialog must merge them into the
                  // held values and not replace the whole set, or the logon ID "ann" would be
                  // lost.
                  ZoPromptMessage options{.verb = "options"};
                  options.add("host", "h2").add("port", "9090").add("server", "ol_two");
                  ui.events = {options, {.verb = "help"}, {.verb = "cancel"}};
                  ui.beforeEvent = [&](std::size_t index) {
                      // At index 1 the options event has been handled and help has not, so the new
                      // address is already in force without an OK.
                      if (index == 1) {
                          EXPECT_EQ(connection.held.host, "h2");
                          EXPECT_EQ(connection.held.port, "9090");
                          EXPECT_EQ(connection.held.server, "ol_two");
                          EXPECT_EQ(connection.held.logonId, "ann") << "the rest stays";
                      }
                  };
                  ASSERT_EQ(runLogonDialog(connection, ui), 0);
                  // Neither Options nor a help topic that could be opened sends the UI a message
                  // of its own.
                  EXPECT_EQ(ui.verbs(), (std::vector<std::string>{"logon", "close"}));
                  ASSERT_EQ(spawned.size(), 1u);
                  // The address is the HelpRootDirectory of the driver's section, here
                  // /opt/tz/help, followed by the topic's path below it.
                  EXPECT_EQ(spawned[0][1], "file:///opt/tz/help/ODBC/informixwplogon.html");
                  EXPECT_EQ(connection.connects, 0);
                  EXPECT_TRUE(ScratchProfile::read(scratch.userFile()).empty()) << "Options write nothing";
              }),
              0);
}

// The section in kInst names no HelpRootDirectory. The failed help is reported as a message and
// the dialog goes on, so the cancel event is still needed to end it.
TEST(LogonDialog, HelpWithoutAHelpRootShowsWhy)
{
    EXPECT_EQ(runInChild([] {
                  ScratchProfile scratch("", "", kInst);
                  FakeConnection connection;
                  ScriptedUi ui;
                  ui.events = {{.verb = "help"}, {.verb = "cancel"}};
                  ASSERT_EQ(runLogonDialog(connection, ui), 0);
                  ASSERT_EQ(ui.verbs(), (std::vector<std::string>{"logon", "message", "close"}));
                  std::string text;
                  utf16ToNarrow(loadMessageText(kMsgNoHelpDirectory), ZoTextEncoding::Utf8, text);
                  EXPECT_EQ(field(ui.sent[1], "text"), text);
              }),
              0);
}

// A UI that stops answering is told apart from Cancel by the result 1 and a posted diagnostic,
// where Cancel gives 0.
TEST(LogonDialog, AUiThatGoesAwayFailsTheDialog)
{
    DiagnosticsCapture capture;
    FakeConnection connection;
    ScriptedUi ui;  // no event: the program ended
    EXPECT_EQ(runLogonDialog(connection, ui), 1);
    EXPECT_EQ(capture.lastId(), kMsgDialogCannotCreate);
    EXPECT_EQ(diagnosticStates(capture.list()), std::vector<std::string>{"IM008!"});
}

// ---- SQLDriverConnect on the Informix connection, with a scripted UI in place of the program

namespace {
// The driver creates and destroys the UI itself, so a test cannot hold on to it. The events go in
// through uiScript, which the factory copies into each new UI, and the messages sent come out
// through uiSent.
std::vector<ZoPromptMessage> uiScript;
std::vector<ZoPromptMessage> uiSent;
// Counts the factory's calls, so 0 proves that no UI was even created.
int uiOpened = 0;

struct RecordingUi final : BasePromptUi {
    ScriptedUi inner;
    // Copies the messages out at the last moment they exist. uiSent is thus complete only once the
    // driver has released the UI, and a later UI would overwrite what an earlier one left.
    ~RecordingUi() override { uiSent = inner.sent; }
    int send(const ZoPromptMessage& message) override { return inner.send(message); }
    int receive(ZoPromptMessage& event) override { return inner.receive(event); }
};

// Copies the script as it stands now, so a test has to fill uiScript before it calls
// driverConnect.
std::unique_ptr<BasePromptUi> scriptedFactory()
{
    ++uiOpened;
    auto ui = std::make_unique<RecordingUi>();
    ui->inner.events = uiScript;
    return ui;
}

// The connection refers to the environment, so the environment is declared first and destroyed
// last.
struct PromptingConnect {
    BaseEnv environment{installedDriver()};
    InfConnection connection{environment};
    std::string completed;

    SQLRETURN driverConnect(const std::string& text, SQLUSMALLINT completion, bool window)
    {
        // Only a handle that is not null is needed to count as a window, and the address of this
        // variable serves as one.
        static int applicationWindow = 0;  // opaque: never read
        char out[1024] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN rc =
            connection.driverConnect(window ? reinterpret_cast<SQLHWND>(&applicationWindow) : nullptr,
                                     reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS,
                                     reinterpret_cast<SQLCHAR*>(out), sizeof out, &length, completion);
        // The buffer starts zeroed, so completed is empty when the driver writes no connection
        // string.
        completed = out;
        return rc;
    }
};

// Clears what an earlier case left and installs the scripted factory, or none. The destructor
// removes it again so that later tests do not meet this script.
struct FactoryScope {
    explicit FactoryScope(bool ui)
    {
        uiOpened = 0;
        uiSent.clear();
        setPromptUiFactory(ui ? scriptedFactory : nullptr);
    }
    ~FactoryScope() { setPromptUiFactory(nullptr); }
};

// The part must occur in the text, otherwise erase would throw for a position of npos. An empty
// part leaves the text whole. The separators stay: dropping "DB=testdb" leaves ";;" in its place.
std::string withoutPart(std::string text, const char* part)
{
    if (*part)
        text.erase(text.find(part), std::strlen(part));
    return text;
}
}  // namespace

// Each row drops one part from a complete connection string. A missing password without a window
// gives 28000 where a missing logon ID gives HY000, but with a window and a UI either one opens
// the dialog. A complete string under COMPLETE never needs the UI, so it connects even with no
// factory, while PROMPT fails there with IM008.
TEST(LogonPrompt, WhichModesAndWindowsPrompt)
{
    auto server = ifxsession::startServer({});
    const std::string full = "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=" + ifxsession::portOf(*server) +
        ";SRVR=ol_test;DB=testdb;UID=informix;PWD=informix";
    // The only scripted answer is Cancel, so SQL_NO_DATA shows that the dialog was really asked.
    // Had the driver gone on with the complete string, the result would be SQL_SUCCESS.
    const ZoPromptMessage cancel{.verb = "cancel"};
    const struct {
        SQLUSMALLINT completion;
        const char* drop;
        bool window;
        bool ui;
        SQLRETURN rc;
        const char* state;  // the first diagnostic's, "" for none
        int opened;
    } cases[] = {
        // No window: COMPLETE and COMPLETE_REQUIRED complete as NOPROMPT does.
        {SQL_DRIVER_COMPLETE, "UID=informix", false, true, SQL_ERROR, "HY000!", 0},
        {SQL_DRIVER_COMPLETE_REQUIRED, "DB=testdb", false, true, SQL_ERROR, "HY000!", 0},
        {SQL_DRIVER_COMPLETE, "PWD=informix", false, true, SQL_ERROR, "28000!", 0},
        {SQL_DRIVER_COMPLETE, "", false, true, SQL_SUCCESS, "", 0},
        // A window but no dialog program or no display.
        {SQL_DRIVER_COMPLETE, "UID=informix", true, false, SQL_ERROR, "IM008!", 0},
        {SQL_DRIVER_PROMPT, "", true, false, SQL_ERROR, "IM008!", 0},
        {SQL_DRIVER_COMPLETE, "", true, false, SQL_SUCCESS, "", 0},
        // A window and a UI: PROMPT always asks, COMPLETE when something is missing.
        {SQL_DRIVER_PROMPT, "", true, true, SQL_NO_DATA, "", 1},
        {SQL_DRIVER_COMPLETE, "PWD=informix", true, true, SQL_NO_DATA, "", 1},
        {SQL_DRIVER_COMPLETE_REQUIRED, "UID=informix", true, true, SQL_NO_DATA, "", 1},
        {SQL_DRIVER_COMPLETE, "", true, true, SQL_SUCCESS, "", 0},
        {SQL_DRIVER_NOPROMPT, "", true, true, SQL_SUCCESS, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.completion) + " without " + c.drop + (c.window ? ", window" : "") +
                     (c.ui ? ", UI" : ""));
        FactoryScope factory(c.ui);
        uiScript = {cancel};
        // A new connection for each row, so neither a login nor a diagnostic carries over to the
        // next.
        PromptingConnect client;
        EXPECT_EQ(client.driverConnect(withoutPart(full, c.drop), c.completion, c.window), c.rc);
        const std::vector<std::string> states = diagnosticStates(client.connection.diagnostics());
        if (*c.state) {
            ASSERT_FALSE(states.empty());
            EXPECT_EQ(states.front(), c.state);
        } else {
            // A cancelled dialog leaves no diagnostic, just as a successful connect does.
            EXPECT_TRUE(states.empty());
        }
        EXPECT_EQ(uiOpened, c.opened);
        EXPECT_EQ(client.connection.isConnected(), c.rc == SQL_SUCCESS);
        // The result is not checked, because the rows that failed or were cancelled have no
        // connection to end.
        client.connection.disconnect();
    }
}

TEST(LogonPrompt, TheDialogShowsTheServersRefusalAndConnectsWithWhatWasTypedNext)
{
    auto server = ifxsession::startServer({});
    const std::string port = ifxsession::portOf(*server);
    // Only the password is wrong, so the refusal comes from the server after a real login attempt
    // and not from a missing value.
    InfLogonValues typed{"testdb", "127.0.0.1", port, "ol_test", "informix", "wrong"};
    FactoryScope factory(true);
    uiScript = {okEvent(typed)};
    // The second OK differs from the first in nothing but the password.
    typed.password = "informix";
    uiScript.push_back(okEvent(typed));
    PromptingConnect client;
    ASSERT_EQ(client.driverConnect("DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=" + port, SQL_DRIVER_PROMPT, true),
              SQL_SUCCESS);
    // The form, the refusal and the close. The second OK succeeds and so adds no message.
    ASSERT_EQ(uiSent.size(), 3u);
    EXPECT_EQ(uiSent[0].value("port"), port);
    // Host and port came with the connection string and the database did not, yet the focus is on
    // the logon ID, by the same rule as in the model's focus test.
    EXPECT_EQ(uiSent[0].value("focus"), "uid");
    EXPECT_EQ(uiSent[1].verb, "message");
    const std::string refusal = uiSent[1].value("text");
    // rfind with position 0 can match only at the start, so this checks the prefix without
    // searching the whole text.
    EXPECT_EQ(refusal.rfind("[Norvane][ODBC ", 0), 0u) << refusal;
    EXPECT_NE(refusal.find("[Informix]"), std::string::npos) << "the server's own record: " << refusal;
    EXPECT_EQ(uiSent[2].verb, "close");
    EXPECT_TRUE(client.connection.diagnostics().size() == 0) << "the refusal was shown, not kept";
    // Neither UID nor DB was in the string passed in, so finding them shows that the completed
    // string is built from what was typed.
    EXPECT_NE(client.completed.find("UID=informix"), std::string::npos) << client.completed;
    EXPECT_NE(client.completed.find("DB=testdb"), std::string::npos) << client.completed;
    EXPECT_EQ(client.connection.disconnect(), SQL_SUCCESS);
}
