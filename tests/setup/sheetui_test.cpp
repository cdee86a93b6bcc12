// The setup sheet's General page on a scripted UI in place of the dialog program, through
// ConfigDSN with a window over scratch odbc.ini files: what the page shows, a refused name that
// keeps it open, OK, Apply and Cancel, a program that ends before or after it showed the sheet,
// the help topic and the test connection's messages.
#include <gtest/gtest.h>

#include <odbcinst.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/zohelp.h"
#include "foundation/zomessages.h"
#include "foundation/zotextconv.h"
#include "resources/tzmessageids.h"
#include "setup/infs.h"
#include "setup/sheetui.h"
#include "support/scratch_profile.h"
#include "support/scripted_ui.h"

namespace {
// The scripts of the programs started, in order (the sheet's, then a logon dialog's), and what
// each program was sent.
std::vector<std::vector<ZoPromptMessage>> scripts;
std::vector<std::vector<ZoPromptMessage>> sentTo;
std::vector<ZoPromptMessage> sent;  // to the first program

struct RecordingUi final : BasePromptUi {
    ScriptedUi inner;
    std::size_t index;
    explicit RecordingUi(std::size_t i) : index(i) {}
    ~RecordingUi() override
    {
        sentTo[index] = inner.sent;
        if (index == 0)
            sent = inner.sent;
    }
    int send(const ZoPromptMessage& message) override { return inner.send(message); }
    int receive(ZoPromptMessage& event) override { return inner.receive(event); }
};

std::unique_ptr<BasePromptUi> scriptedProgram()
{
    auto ui = std::make_unique<RecordingUi>(sentTo.size());
    sentTo.emplace_back();
    if (ui->index < scripts.size())
        ui->inner.events = scripts[ui->index];
    return ui;
}

ZoPromptMessage shown() { return {.verb = "shown"}; }

ZoPromptMessage apply(bool close, std::vector<std::pair<std::string, std::string>> fields)
{
    ZoPromptMessage event{.verb = "apply"};
    event.add("close", close ? "1" : "0");
    for (auto& [key, value] : fields)
        event.add(key, value);
    return event;
}

std::vector<std::string> verbs()
{
    std::vector<std::string> all;
    for (const ZoPromptMessage& m : sent)
        all.push_back(m.verb);
    return all;
}

std::string text(std::uint32_t id)
{
    std::string out;
    utf16ToNarrow(loadMessageText(id), ZoTextEncoding::Utf8, out);
    return out;
}

int window = 0;  // the application's: opaque
const char kUser[] = "[d]\nDriver=Norvane Informix\nHostName=h\nPortNumber=1\n";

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
                  scripts = {{shown(), apply(true, {{"f401", "bad[name"}, {"f300", "h2"}}),
                              apply(true, {{"f401", "d"}, {"f300", "h2"}, {"f304", "ann"}})}};
                  EXPECT_TRUE(configure(ODBC_CONFIG_DSN, "DSN=d\0\0"));
                  ASSERT_EQ(verbs(), (std::vector<std::string>{"sheet", "message", "close"}));

                  const ZoPromptMessage& form = sent[0];
                  EXPECT_EQ(form.value("caption"), text(SetupSheet::kCaptionId));
                  EXPECT_EQ(form.value("page"), text(kMsgSetupGeneral));
                  EXPECT_EQ(form.value("test"), text(kMsgSetupTestConnect));
                  EXPECT_EQ(form.value("f401"), "d");
                  EXPECT_EQ(form.value("max401"), "32");
                  EXPECT_EQ(form.value("max402"), "255");
                  EXPECT_EQ(form.value("f300"), "h");
                  EXPECT_EQ(form.value("f301"), "1");
                  for (const char* key : {"f302", "f303", "f304"})
                      EXPECT_NE(form.find(key), nullptr) << key;
                  EXPECT_EQ(form.find("f310"), nullptr) << "only the General page is shown";
                  EXPECT_EQ(form.value("focus"), "401");
                  EXPECT_TRUE(form.values("off").empty());

                  EXPECT_EQ(sent[1].value("caption"), "Error");
                  EXPECT_EQ(sent[1].value("icon"), "error");
                  EXPECT_EQ(sent[1].value("text"), kInvalidNameText);
                  const std::string file = ScratchProfile::read(scratch.userFile());
                  EXPECT_NE(file.find("HostName=h2\n"), std::string::npos) << file;
                  EXPECT_NE(file.find("LogonID=ann\n"), std::string::npos) << file;
                  EXPECT_EQ(file.find("bad[name"), std::string::npos) << file;
              }),
              0);
}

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
                      EXPECT_EQ(configure(ODBC_CONFIG_DSN, "DSN=d\0HostName=given\0\0"), c.result);
                      const std::string file = ScratchProfile::read(scratch.userFile());
                      EXPECT_NE(file.find(std::string("HostName=") + c.hostAfter + "\n"), std::string::npos) << file;
                  }),
                  0);
    }
}

TEST(SetupSheetOnScreen, AnAddedNameStaysAndHelpShowsThePagesTopic)
{
    static std::vector<std::vector<std::string>> spawned;
    EXPECT_EQ(
        runInChild([] {
            ScratchProfile scratch("", "",
                                   "[Norvane Informix]\nDriver=/x/tzifcl24.so\nHelpRootDirectory=/opt/tz/help\n");
            setPromptUiFactory(scriptedProgram);
            setHelpSpawner([](const std::vector<std::string>& arguments) {
                spawned.push_back(arguments);
                return 0;
            });
            scripts = {{shown(), {.verb = "help"}, apply(true, {{"f401", "other"}, {"f402", "typed"}})}};
            EXPECT_TRUE(configure(ODBC_ADD_DSN, "DSN=new\0\0"));
            ASSERT_EQ(verbs(), (std::vector<std::string>{"sheet", "close"}));
            EXPECT_EQ(sent[0].values("off"), std::vector<std::string>{"401"});
            ASSERT_EQ(spawned.size(), 1u);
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
    test.add("f300", "127.0.0.1").add("f301", "1").add("f302", "s").add("f303", "db").add("f304", "u");
    EXPECT_EQ(runInChild([&] {
                  // A stored password: nothing is missing, the test connects and reports why it failed.
                  ScratchProfile scratch("[d]\nDriver=Norvane Informix\nHostName=h\nPassword=p\n", "", "");
                  const std::string before = ScratchProfile::read(scratch.userFile());
                  setPromptUiFactory(scriptedProgram);
                  scripts = {{shown(), test, {.verb = "cancel"}}};
                  EXPECT_FALSE(configure(ODBC_CONFIG_DSN, "DSN=d\0\0"));
                  ASSERT_EQ(sentTo.size(), 1u) << "no logon dialog";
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
                  scripts = {{shown(), test, {.verb = "cancel"}}, {{.verb = "cancel"}}};
                  EXPECT_FALSE(configure(ODBC_CONFIG_DSN, "DSN=d\0\0"));
                  ASSERT_EQ(sentTo.size(), 2u);
                  ASSERT_FALSE(sentTo[1].empty());
                  const ZoPromptMessage& logon = sentTo[1][0];
                  EXPECT_EQ(logon.verb, "logon");
                  EXPECT_EQ(logon.value("host"), "127.0.0.1");
                  EXPECT_EQ(logon.value("port"), "1");
                  EXPECT_EQ(logon.value("uid"), "u");
                  EXPECT_EQ(verbs(), (std::vector<std::string>{"sheet", "close"}));
                  EXPECT_EQ(ScratchProfile::read(scratch.userFile()), before);
              }),
              0);
}
