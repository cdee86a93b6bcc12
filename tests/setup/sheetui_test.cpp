// The setup sheet on a scripted UI in place of the dialog program, through ConfigDSN with a
// window over scratch odbc.ini files: what the pages show, a refused name that keeps it open, OK,
// Apply and Cancel, the Advanced and Failover pages' fields saved with the General page's, a
// program that ends before or after it showed the sheet, each page's help topic, the translator
// choice and the test connection's messages.
#include <gtest/gtest.h>

#include <odbcinst.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/zohelp.h"
#include "foundation/zomessages.h"
#include "foundation/zotextconv.h"
#include "framework/base.h"
#include "resources/tzmessageids.h"
#include "setup/infs.h"
#include "setup/sheetui.h"
#include "support/scratch_profile.h"
#include "support/scripted_ui.h"

namespace {
// The scripts of the programs started, in order (the sheet's, then a logon dialog's), and what
// each program was sent.
std::vector<std::vector<ZoPromptMessage>> scripts;
// Slot i belongs to the i-th program started. It is added empty when the program starts and filled
// when its UI object is destroyed, so it is worth reading once configure has returned.
std::vector<std::vector<ZoPromptMessage>> sentTo;
std::vector<ZoPromptMessage> sent;  // to the first program

// Wraps the scripted UI to keep what was sent to it. The factory gives the object away, so a test
// cannot look into it later; the destructor copies the messages out while they still exist.
// Sending and receiving go straight through to the inner UI.
struct RecordingUi final : BasePromptUi {
    ScriptedUi inner;
    std::size_t index;
    explicit RecordingUi(std::size_t i) : index(i) {}
    // The first program is the sheet, the one most tests look at, so its messages are also copied
    // to sent.
    ~RecordingUi() override
    {
        sentTo[index] = inner.sent;
        if (index == 0)
            sent = inner.sent;
    }
    int send(const ZoPromptMessage& message) override { return inner.send(message); }
    int receive(ZoPromptMessage& event) override { return inner.receive(event); }
};

// The factory the tests install. The index is taken before the new slot is added, so the first
// program gets 0 and the first script, the second gets 1 and the second script. A program past the
// end of scripts gets no events. The scripts therefore have to be set before configure is called.
std::unique_ptr<BasePromptUi> scriptedProgram()
{
    auto ui = std::make_unique<RecordingUi>(sentTo.size());
    sentTo.emplace_back();
    if (ui->index < scripts.size())
        ui->inner.events = scripts[ui->index];
    return ui;
}

ZoPromptMessage shown() { return {.verb = "shown"}; }

// Builds the event for OK (close true) or Apply (close false). Keys are a letter and a control
// number: "f401" carries a text and "c313" a check box's state as "0" or "1". A control left out
// of the list is one the program says nothing about.
ZoPromptMessage apply(bool close, std::vector<std::pair<std::string, std::string>> fields)
{
    ZoPromptMessage event{.verb = "apply"};
    event.add("close", close ? "1" : "0");
    for (auto& [key, value] : fields)
        event.add(key, value);
    return event;
}

// Reduces the sheet program's messages to their verbs, so that a test can check the whole exchange
// and its order. A logon dialog's messages are not among them.
std::vector<std::string> verbs()
{
    std::vector<std::string> all;
    for (const ZoPromptMessage& m : sent)
        all.push_back(m.verb);
    return all;
}

// Loads the expected caption from the same message table the sheet uses, so the tests do not
// repeat its wording. UTF-8 is the encoding in which it is compared with the sheet's messages.
std::string text(std::uint32_t id)
{
    std::string out;
    utf16ToNarrow(loadMessageText(id), ZoTextEncoding::Utf8, out);
    return out;
}

int window = 0;  // the application's: opaque
// Stores no password, logon ID, server name or database. Tests rely on this for fields that must
// be present without a stored value, and for the logon dialog that asks.
const char kUser[] = "[d]\nDriver=Norvane Informix\nHostName=h\nPortNumber=1\n";

// Passes a window on every call, which is what sends the request to the sheet rather than straight
// to the file.
BOOL configure(WORD request, const char* attributes)
{
    return configDataSource(&window, request, "Norvane Informix", attributes, nullptr);
}
}  // namespace

TEST(SetupSheetOnScreen, TheGeneralPageSavesOnOkAndStaysOpenForARefusedName)
{
    EXPECT_EQ(runInChild([] {
                  ScratchProfile scratch(kUser, "", "");
                  setPromptUiFactory(scriptedProgram);
                  // Both events ask to close. The first has an invalid name, so the sheet has to
                  // stay open and read the second, which corrects the name and adds a logon ID.
                  scripts = {{shown(), apply(true, {{"f401", "bad[name"}, {"f300", "h2"}}),
                              apply(true, {{"f401", "d"}, {"f300", "h2"}, {"f304", "ann"}})}};
                  EXPECT_TRUE(configure(ODBC_CONFIG_DSN, "DSN=d\0\0"));
                  // One "message" for the refused name and one "close" at the end show that the
                  // first apply did not close the sheet and the second raised no message.
                  ASSERT_EQ(verbs(), (std::vector<std::string>{"sheet", "message", "close"}));

                  const ZoPromptMessage& form = sent[0];
                  EXPECT_EQ(form.value("caption"), text(SetupSheet::kCaptionId));
                  // The key "page" is repeated, once for each page; value gives the first, and
                  // values further down gives them all in order.
                  EXPECT_EQ(form.value("page"), text(kMsgSetupGeneral));
                  EXPECT_EQ(form.value("test"), text(kMsgSetupTestConnect));
                  EXPECT_EQ(form.value("f401"), "d");
                  EXPECT_EQ(form.value("max401"), "32");
                  EXPECT_EQ(form.value("max402"), "255");
                  EXPECT_EQ(form.value("f300"), "h");
                  EXPECT_EQ(form.value("f301"), "1");
                  // Nothing is stored for these three, yet their keys must be sent, or the program
                  // could not show the fields.
                  for (const char* key : {"f302", "f303", "f304"})
                      EXPECT_NE(form.find(key), nullptr) << key;
                  EXPECT_EQ(form.values("page"),
                            (std::vector<std::string>{text(kMsgSetupGeneral), text(kMsgSetupAdvanced),
                                                      text(kMsgSetupFailover), text(kMsgSetupAbout)}));
                  // The General and Advanced pages name a control to start on. Failover and About
                  // send none, so there are two entries for four pages.
                  EXPECT_EQ(form.values("focus"), (std::vector<std::string>{"401", "310"}));
                  // No control is switched off: an existing data source may be renamed, unlike one
                  // being added.
                  EXPECT_TRUE(form.values("off").empty());

                  EXPECT_EQ(sent[1].value("caption"), "Error");
                  EXPECT_EQ(sent[1].value("icon"), "error");
                  EXPECT_EQ(sent[1].value("text"), kInvalidNameText);
                  // "h2" is in both events, but "ann" is in the second alone, so finding it shows
                  // that the corrected apply was the one saved.
                  const std::string file = ScratchProfile::read(scratch.userFile());
                  EXPECT_NE(file.find("HostName=h2\n"), std::string::npos) << file;
                  EXPECT_NE(file.find("LogonID=ann\n"), std::string::npos) << file;
                  EXPECT_EQ(file.find("bad[name"), std::string::npos) << file;
              }),
              0);
}

// The cases differ in the events the program sends and share everything else. The result says
// whether anything was saved, not how the sheet was closed: an Apply followed by Cancel gives
// true.
TEST(SetupSheetOnScreen, CancelApplyAndAProgramThatEnds)
{
    const struct {
        const char* what;
        std::vector<ZoPromptMessage> events;
        bool result;
        const char* hostAfter;
    } cases[] = {
        {"Cancel", {shown(), {.verb = "cancel"}}, false, "h"},
        {"Apply, then Cancel", {shown(), apply(false, {{"f300", "h3"}}), {.verb = "cancel"}}, true, "h3"},
        // Ended before the window was up: ConfigDSN writes its attributes as without a window.
        {"never shown", {}, true, "given"},
        {"ended once shown", {shown()}, false, "h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runInChild([&] {
                      ScratchProfile scratch(kUser, "", "");
                      setPromptUiFactory(scriptedProgram);
                      scripts = {c.events};
                      // HostName=given is passed in each case but reaches the file just where no
                      // window was shown. Once the sheet is up, cancelling it or losing the
                      // program drops the given value and leaves "h".
                      EXPECT_EQ(configure(ODBC_CONFIG_DSN, "DSN=d\0HostName=given\0\0"), c.result);
                      const std::string file = ScratchProfile::read(scratch.userFile());
                      // The newline ends the match, so the expected "h" cannot be satisfied by
                      // "h3".
                      EXPECT_NE(file.find(std::string("HostName=") + c.hostAfter + "\n"), std::string::npos) << file;
                  }),
                  0);
    }
}

TEST(SetupSheetOnScreen, AnAddedNameStaysAndHelpShowsThePagesTopic)
{
    // Static, so the spawner below can add to it without a capture.
    static std::vector<std::vector<std::string>> spawned;
    EXPECT_EQ(
        runInChild([] {
            // The user's file starts empty, since the data source is being added. The driver's own
            // section supplies HelpRootDirectory, from which the help address is built.
            ScratchProfile scratch("", "",
                                   "[Norvane Informix]\nDriver=/x/tzifcl24.so\nHelpRootDirectory=/opt/tz/help\n");
            setPromptUiFactory(scriptedProgram);
            // Takes the place of starting a program: the arguments are recorded and 0 is returned.
            setHelpSpawner([](const std::vector<std::string>& arguments) {
                spawned.push_back(arguments);
                return 0;
            });
            // The help event names no page and gets the General page's topic. The apply then sends
            // a different name for a control that is switched off, which must be ignored, while
            // the description sent with it is saved.
            scripts = {{shown(), {.verb = "help"}, apply(true, {{"f401", "other"}, {"f402", "typed"}})}};
            EXPECT_TRUE(configure(ODBC_ADD_DSN, "DSN=new\0\0"));
            ASSERT_EQ(verbs(), (std::vector<std::string>{"sheet", "close"}));
            EXPECT_EQ(sent[0].values("off"), std::vector<std::string>{"401"});
            ASSERT_EQ(spawned.size(), 1u);
            // The root /opt/tz/help is followed by /ODBC/ and the page's own file name, and passed
            // as a file address.
            EXPECT_EQ(spawned[0], (std::vector<std::string>{"xdg-open", "file:///opt/tz/help/ODBC/infwpgeneral.html"}));
            const std::string file = ScratchProfile::read(scratch.userFile());
            EXPECT_NE(file.find("[new]"), std::string::npos) << "the name given stays: " << file;
            EXPECT_EQ(file.find("[other]"), std::string::npos) << file;
            EXPECT_NE(file.find("Description=typed\n"), std::string::npos) << file;
        }),
        0);
}

TEST(SetupSheetOnScreen, TestConnectUsesTheTypedValuesAndSavesNothing)
{
    // Port 1 on the loopback answers no connect.
    ZoPromptMessage test{.verb = "test"};
    // The test event carries the fields as typed, under the same keys as an apply, because nothing
    // has been saved that the test could read instead. There is no password among them.
    test.add("f300", "127.0.0.1").add("f301", "1").add("f302", "s").add("f303", "db").add("f304", "u");
    EXPECT_EQ(runInChild([&] {
                  // A stored password: nothing is missing, the test connects and reports why it failed.
                  ScratchProfile scratch("[d]\nDriver=Norvane Informix\nHostName=h\nPassword=p\n", "", "");
                  const std::string before = ScratchProfile::read(scratch.userFile());
                  setPromptUiFactory(scriptedProgram);
                  scripts = {{shown(), test, {.verb = "cancel"}}};
                  EXPECT_FALSE(configure(ODBC_CONFIG_DSN, "DSN=d\0\0"));
                  // One program started means that the sheet's was the only one: the stored
                  // password filled the gap and no logon dialog was needed.
                  ASSERT_EQ(sentTo.size(), 1u) << "no logon dialog";
                  // The sheet, at least one message and the close. The number of messages depends
                  // on how many diagnostics the failed connect gives, so it is not fixed here; the
                  // check also guards the indexing below.
                  ASSERT_GE(sent.size(), 3u);
                  EXPECT_EQ(sent[1].verb, "message");
                  EXPECT_EQ(sent[1].value("caption"), "Test Connect Error");
                  EXPECT_EQ(sent.back().verb, "close");
                  EXPECT_EQ(ScratchProfile::read(scratch.userFile()), before);
              }),
              0);
    EXPECT_EQ(runInChild([&] {
                  // Without one the driver's logon dialog asks, with the values the sheet shows; the
                  // user cancels it, and the sheet shows nothing for that.
                  ScratchProfile scratch(kUser, "", "");
                  const std::string before = ScratchProfile::read(scratch.userFile());
                  setPromptUiFactory(scriptedProgram);
                  // Two scripts: the first drives the sheet, the second the logon dialog that the
                  // test brings up while the sheet is still open.
                  scripts = {{shown(), test, {.verb = "cancel"}}, {{.verb = "cancel"}}};
                  EXPECT_FALSE(configure(ODBC_CONFIG_DSN, "DSN=d\0\0"));
                  ASSERT_EQ(sentTo.size(), 2u);
                  ASSERT_FALSE(sentTo[1].empty());
                  const ZoPromptMessage& logon = sentTo[1][0];
                  EXPECT_EQ(logon.verb, "logon");
                  EXPECT_EQ(logon.value("host"), "127.0.0.1");
                  EXPECT_EQ(logon.value("port"), "1");
                  EXPECT_EQ(logon.value("uid"), "u");
                  // No "message" stands between the two, so cancelling the logon dialog was not
                  // reported as a failed connect.
                  EXPECT_EQ(verbs(), (std::vector<std::string>{"sheet", "close"}));
                  EXPECT_EQ(ScratchProfile::read(scratch.userFile()), before);
              }),
              0);
}

TEST(SetupSheetOnScreen, EveryPageShowsItsRowsAndSavesWithTheGeneralPage)
{
    EXPECT_EQ(runInChild([] {
                  // ApplicationUsingThreads is stored as 0 although its default is on, so the
                  // unchecked box below can come from the file alone.
                  ScratchProfile scratch("[d]\nDriver=Norvane Informix\nHostName=h\nCancelDetectInterval=10\n"
                                         "ApplicationUsingThreads=0\nAlternateServers=a1\n",
                                         "", "");
                  setPromptUiFactory(scriptedProgram);
                  // Changes rows of the Advanced and Failover pages in a single apply. Controls
                  // 300, 318 and 323 are left out on purpose: their rows must keep the values the
                  // sheet showed.
                  scripts = {{shown(),
                              apply(true,
                                    {{"f401", "d"},
                                     {"f310", "05 Sec."},
                                     {"c313", "1"},
                                     {"c325", "1"},
                                     {"c320", "1"},
                                     {"f321", "a2,a3"},
                                     {"f322", "4"},
                                     // The About page's texts never come back.
                                     {"f605", "/elsewhere"}})}};
                  EXPECT_TRUE(configure(ODBC_CONFIG_DSN, "DSN=d\0\0"));
                  ASSERT_FALSE(sent.empty());
                  const ZoPromptMessage& form = sent[0];
                  // Each kind of row as its page shows it: a combo list with its entries, check boxes
                  // by state, the About page's facts as texts.
                  EXPECT_EQ(form.value("f310"), "10 Sec.");
                  // The list's entries come under "e" and the control number, apart from the
                  // chosen text under "f". The stored "10" selects "10 Sec." among them.
                  EXPECT_EQ(form.values("e310"),
                            (std::vector<std::string>{"0 - None", "05 Sec.", "10 Sec.", "30 Sec.", "60 Sec."}));
                  EXPECT_EQ(form.value("c313"), "0");
                  EXPECT_EQ(form.value("c318"), "1") << "TrimBlankFromIndexName by its default";
                  EXPECT_EQ(form.value("c320"), "0");
                  // A check box is sent by its state under "c", with no text under "f".
                  EXPECT_EQ(form.find("f313"), nullptr);
                  EXPECT_EQ(form.value("f321"), "a1");
                  EXPECT_EQ(form.value("max321"), "1000");
                  // Nothing is stored for this row, so the 3 is its default.
                  EXPECT_EQ(form.value("f323"), "3");
                  // The About page's texts use the letter "t", apart from the "f" of fields that
                  // can be edited.
                  EXPECT_EQ(form.value("t605"), driverModulePath());
                  EXPECT_FALSE(form.value("t606").empty());
                  EXPECT_NE(form.value("t608").find(" bytes"), std::string::npos);

                  const std::string file = ScratchProfile::read(scratch.userFile());
                  // Three groups are checked together: rows changed by the apply, HostName kept
                  // from the file, and defaults that were not stored before.
                  // ConnectionRetryDelay=3 and TrimBlankFromIndexName=1 are of the last kind, so
                  // saving writes out rows the user did not touch.
                  for (const char* line :
                       {"HostName=h\n", "CancelDetectInterval=05\n", "ApplicationUsingThreads=1\n",
                        "UseDelimitedIdentifier=1\n", "LoadBalancing=1\n", "AlternateServers=a2,a3\n",
                        "ConnectionRetryCount=4\n", "ConnectionRetryDelay=3\n", "TrimBlankFromIndexName=1\n"})
                      EXPECT_NE(file.find(line), std::string::npos) << line << " in\n" << file;
                  EXPECT_EQ(file.find("/elsewhere"), std::string::npos) << file;
              }),
              0);
}

TEST(SetupSheetOnScreen, HelpShowsThePageUpAndTheTranslatorChoiceIsSaved)
{
    static std::vector<std::vector<std::string>> spawned;
    EXPECT_EQ(runInChild([] {
                  ScratchProfile scratch(kUser, "",
                                         "[Norvane Informix]\nDriver=/x/tzifcl24.so\nHelpRootDirectory=/opt/tz/help\n");
                  setPromptUiFactory(scriptedProgram);
                  setHelpSpawner([](const std::vector<std::string>& arguments) {
                      spawned.push_back(arguments);
                      return 0;
                  });
                  // Stands in for the translator's own dialog. It fills in the three values
                  // through its reference parameters and returns true for a choice made.
                  setTranslatorChooser([](void*, std::string& name, std::string& library, std::uint32_t& option) {
                      name = "Latin";
                      library = "/opt/tz/xlat.so";
                      option = 7;
                      return true;
                  });
                  ZoPromptMessage help{.verb = "help"};
                  // Pages count from 0, so 1 is Advanced, 2 is Failover and 3 is About. The
                  // translator is chosen before the apply, and its three values must be in the
                  // file once that apply has saved.
                  scripts = {{shown(),
                              ZoPromptMessage(help).add("page", "1"),
                              ZoPromptMessage(help).add("page", "2"),
                              // The About page has no topic; a page past the last is none.
                              ZoPromptMessage(help).add("page", "3"),
                              ZoPromptMessage(help).add("page", "9"),
                              {.verb = "translate"},
                              apply(true, {{"f401", "d"}})}};
                  EXPECT_TRUE(configure(ODBC_CONFIG_DSN, "DSN=d\0\0"));
                  EXPECT_EQ(verbs(), (std::vector<std::string>{"sheet", "close"}));
                  // Four help events give two calls: pages 3 and 9 start nothing, and the verbs
                  // above show that no message is sent for them either.
                  EXPECT_EQ(spawned,
                            (std::vector<std::vector<std::string>>{
                                {"xdg-open", "file:///opt/tz/help/ODBC/infwpadvanced.html"},
                                {"xdg-open", "file:///opt/tz/help/ODBC/infwpfail.html"}}));
                  const std::string file = ScratchProfile::read(scratch.userFile());
                  for (const char* line :
                       {"TranslationName=Latin\n", "TranslationDll=/opt/tz/xlat.so\n", "TranslationOption=7\n"})
                      EXPECT_NE(file.find(line), std::string::npos) << line << " in\n" << file;
              }),
              0);
}
