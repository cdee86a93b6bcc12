// The property sheet's model over scratch odbc.ini files: what each kind of row shows for a stored
// value and gives back, the pages and their limits, the About page's facts, a rename and a refused
// name through the General page, a test connection that saves nothing, and ConfigDSN handing a
// window's call to the UI that shows the sheet.
#include <gtest/gtest.h>

#include <odbcinst.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "framework/base.h"
#include "informix/infconn.h"
#include "foundation/zoscramble.h"
#include "setup/propshet.h"
#include "support/scratch_profile.h"

namespace {
using Kind = BaseKeywordControlKind;

// Stands in for the message box: each message is kept in call order as one string, such as "Error:
// some text", so a test can compare caption and text at once. The icon is dropped. The views are
// copied into strings, so what is kept does not depend on the caller's buffers.
struct CollectingSink : SetupMessageSink {
    std::vector<std::string> shown;  // "caption: text"
    void show(std::string_view text, std::string_view caption, SetupMessageIcon) override
    {
        shown.push_back(std::string(caption) + ": " + std::string(text));
    }
};

// The attributes are a list of strings, each ended by a null, with an empty one closing the list.
// That is why callers write the nulls out, as in "DSN=d\0\0". A parse failure is recorded as a
// test failure, but the context is still returned and the test goes on.
SetupContext informixContext(SetupRequest request, const char* attributes)
{
    SetupContext context = makeSetupContext(infKeywordTable(), request, "Norvane Informix", true);
    EXPECT_EQ(parseSetupAttributes(context, attributes), 0);
    return context;
}

// Cuts one section, header included, out of the file's text, or gives "" when the header is not
// there. For "[a]\nX=1\n[b]\n" and the name "a", the next header is found from the newline at
// index 7, and the 8 characters before "[b]" come back. That closing newline is kept so that
// callers can search for "\nX=1\n" and match a whole line.
std::string sectionOf(const std::string& file, const std::string& name)
{
    const std::string text = ScratchProfile::read(file);
    const std::size_t start = text.find("[" + name + "]\n");
    if (start == std::string::npos)
        return "";
    const std::size_t end = text.find("\n[", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}
}  // namespace

// Takes each row through a full round trip: the stored value goes into a field with showValue,
// then returnedValue reads the same field back with no edit between. Where stored and returned
// differ, the difference is the normalising that opening and saving the sheet does, such as "yEs"
// becoming "Yes".
TEST(SetupFields, EachKindShowsAStoredValueAndGivesItBack)
{
    // The blank before "10 Sec." is deliberate test input: the entries expected below have it
    // trimmed.
    const char kIntervals[] = "0 - None,05 Sec., 10 Sec.";
    const struct {
        Kind kind;
        const char* choices;
        // No value here means that nothing is stored for the keyword, which differs from an empty
        // string.
        std::optional<std::string> stored;
        const char* text;  // shown
        bool checked;
        // No value here means that the row gives back nothing at all. An unchecked radio button
        // does that, while an unchecked check box gives back "0" or "No".
        std::optional<std::string> returned;
    } cases[] = {
        {Kind::Edit, "", "host", "host", false, "host"},
        {Kind::Check, "1", "1", "", true, "1"},
        {Kind::Check, "1", "true", "", false, "0"},  // only "1" checks the box
        {Kind::Check, "1", std::nullopt, "", false, "0"},
        {Kind::YesNoCheck, "", "yEs", "", true, "Yes"},
        {Kind::YesNoCheck, "", "1", "", false, "No"},
        {Kind::Radio, "Fast", "fast", "", true, "Fast"},
        {Kind::Radio, "Fast", "slow", "", false, std::nullopt},
        {Kind::ComboList, kIntervals, "05", "05 Sec.", false, "05"},
        {Kind::ComboList, kIntervals, "0 - None", "0 - None", false, "0"},
        {Kind::ComboList, kIntervals, "10", "10 Sec.", false, "10"},
        {Kind::ComboList, kIntervals, "99", "99", false, "99"},
        {Kind::Combo, "", "any text", "any text", false, "any text"},
        {Kind::ScrambledEdit, "", encodeScrambledValue("pw"), "pw", false, "pw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " " + c.stored.value_or("(none)"));
        const BaseKeywordDescriptor row{
            .longKeyword = "K", .controlKind = c.kind, .choices = c.choices, .maxLength = 9};
        // A new field for each case, so no text, check mark or entry carries over from the one
        // before.
        SetupField field;
        showValue(row, c.stored, field);
        EXPECT_EQ(field.text, c.text);
        EXPECT_EQ(field.checked, c.checked);
        // For a combo list this turns the entry shown back into its leading code: "05 Sec." gives
        // "05" and "0 - None" gives "0". The value "99" matches no entry, so it is shown and
        // returned as it stands.
        EXPECT_EQ(returnedValue(field, row), c.returned);
        // The entries are the same whatever value is stored. In particular "99" is not added to
        // the list.
        if (c.kind == Kind::ComboList) {
            EXPECT_EQ(field.entries, (std::vector<std::string>{"0 - None", "05 Sec.", "10 Sec."}));
        }
    }

    // An edit control gives back 255 characters, or as many as its own limit allows.
    const std::string typed(1200, 'x');
    // The 1200 characters exceed both limits, so the cut shows in each case: a limit of 80 still
    // gives back 255, and a limit of 1000 gives back 1000.
    for (std::uint32_t limit : {80u, 1000u}) {
        const BaseKeywordDescriptor row{.longKeyword = "K", .controlKind = Kind::Edit, .maxLength = limit};
        SetupField field;
        showValue(row, typed, field);
        EXPECT_EQ(returnedValue(field, row)->size(), std::max<std::size_t>(255, limit));
    }
}

TEST(SetupSheetModel, PagesLimitsAndTheAboutPage)
{
    const auto body = [] {
        // The scratch files are declared before the context and the sheet, so they outlive both.
        // The stored interval is the bare code "30"; the sheet has to find the entry "30 Sec." for
        // it.
        ScratchProfile scratch("[d]\nDriver=Norvane Informix\nDescription=mine\nCancelDetectInterval=30\n", "", "");
        SetupContext context = informixContext(SetupRequest::Configure, "DSN=d\0\0");
        SetupSheet sheet(context, nullptr);
        sheet.initControls();
        std::vector<std::string> names;
        // Joins each page's name with its number of fields, so one comparison checks the order of
        // the pages and their sizes. Adding a row to a page changes the expected list.
        for (const SetupPage& page : sheet.pages())
            names.push_back(std::string(page.name) + ":" + std::to_string(page.fields.size()));
        EXPECT_EQ(names, (std::vector<std::string>{"General:7", "Advanced:4", "Failover:4", "About:4"}));
        EXPECT_EQ(sheet.pages()[1].focusControl, 310u);
        EXPECT_EQ(sheet.field(kDataSourceNameControl)->text, "d");
        EXPECT_EQ(sheet.field(kDataSourceNameControl)->textLimit, 32u);
        EXPECT_TRUE(sheet.field(kDataSourceNameControl)->enabled);
        EXPECT_EQ(sheet.field(kDescriptionControl)->text, "mine");
        EXPECT_EQ(sheet.field(kDescriptionControl)->textLimit, 255u) << "the page's limit over the row's 80";
        EXPECT_EQ(sheet.field(310)->text, "30 Sec.");
        EXPECT_TRUE(sheet.field(313)->checked);  // ApplicationUsingThreads by its default

        const SetupAboutFacts& about = sheet.about();
        EXPECT_EQ(about.driverPath, driverModulePath());
        // A fixed text that has to be changed together with the driver's version.
        EXPECT_EQ(about.version, "06.00.0019 (b0019, U0017)");
        struct stat info {};
        // An assertion rather than an expectation, because a failed stat would leave the zeroed
        // size to be compared below.
        ASSERT_EQ(::stat(about.driverPath.c_str(), &info), 0);
        EXPECT_EQ(about.size, std::to_string(info.st_size) + " bytes");
        // Just the length is checked, since the date itself depends on the file that was built.
        EXPECT_EQ(about.date.size(), 10u);
        EXPECT_EQ(sheet.field(606)->text, about.version);

        // An added data source keeps the name it was given; a file data source's name is its file.
        SetupContext added = informixContext(SetupRequest::Add, "DSN=new\0\0");
        SetupSheet addSheet(added, nullptr);
        addSheet.initControls();
        EXPECT_FALSE(addSheet.field(kDataSourceNameControl)->enabled);
        SetupContext file = informixContext(SetupRequest::Add, "SAVEFILE=/tmp/a.dsn\0\0");
        SetupSheet fileSheet(file, nullptr);
        fileSheet.initControls();
        EXPECT_FALSE(fileSheet.field(kDataSourceNameControl)->enabled);
    };
    EXPECT_EQ(runInChild(body), 0);
}

// Applies the same sheet twice. The first apply is refused and must leave the sheet usable, and
// the second renames the data source and saves edits from other pages in one go.
TEST(SetupSheetModel, TheGeneralPageRenamesAndRefusesInvalidNames)
{
    const auto body = [] {
        ScratchProfile scratch("[old]\nDriver=Norvane Informix\nHostName=h\nWorkArounds=4\n", "", "");
        SetupContext context = informixContext(SetupRequest::Configure, "DSN=old\0\0");
        SetupSheet sheet(context, nullptr);
        sheet.initControls();
        CollectingSink sink;

        sheet.field(kDataSourceNameControl)->text = "bad[name";
        // A refused name returns 1, shows one message and writes no section. The sheet is not
        // rebuilt afterwards, so the next apply works on the same fields.
        EXPECT_EQ(sheet.apply(sink), 1);
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0], std::string("Error: ") + kInvalidNameText);
        EXPECT_EQ(sectionOf(scratch.userFile(), "bad[name"), "");

        sheet.field(kDataSourceNameControl)->text = "renamed";
        // The text is set as the list shows it, and the file below must hold just the code "05".
        sheet.field(310)->text = "05 Sec.";
        sheet.field(320)->checked = true;
        EXPECT_EQ(sheet.apply(sink), 0);
        EXPECT_EQ(sectionOf(scratch.userFile(), "old"), "");
        // The new section must hold both what was edited and what was not: HostName and
        // WorkArounds come over from [old], which is gone by now. The newline put before each line
        // keeps a key from matching the tail of a longer one.
        const std::string renamed = sectionOf(scratch.userFile(), "renamed");
        for (const char* line : {"HostName=h", "WorkArounds=4", "CancelDetectInterval=05", "LoadBalancing=1"})
            EXPECT_NE(renamed.find(std::string("\n") + line + "\n"), std::string::npos) << line << " in " << renamed;
        // Asks the odbcinst tool rather than reading the file, so the renamed data source is also
        // checked as another program finds it.
        EXPECT_NE(ScratchProfile::run("odbcinst -q -s -n renamed").find("Driver=Norvane Informix"), std::string::npos);
    };
    EXPECT_EQ(runInChild(body), 0);
}

TEST(SetupSheetModel, TheTestConnectionReadsTheFieldsAndSavesNothing)
{
    const auto body = [] {
        const char profile[] = "[d]\nDriver=Norvane Informix\nHostName=127.0.0.1\nPortNumber=1\n";
        ScratchProfile scratch(profile, "", "");
        SetupContext context = informixContext(SetupRequest::Configure, "DSN=d\0\0");
        SetupSheet sheet(context, nullptr);
        sheet.initControls();
        // Control 302 belongs to ServerName. The typed text must reach the context's values, as
        // checked below, while the file stays the same byte for byte.
        sheet.field(302)->text = "typed";
        CollectingSink sink;
        EXPECT_EQ(sheet.testConnect(nullptr, sink), 0);
        EXPECT_FALSE(sink.shown.empty());
        EXPECT_FALSE(testConnectInProgress());
        EXPECT_EQ(*context.values[*context.rowOf("ServerName")], "typed") << "the fields were read";
        EXPECT_EQ(ScratchProfile::read(scratch.userFile()), profile);
    };
    EXPECT_EQ(runInChild(body), 0);
}

// Runs configDataSource with a window in four situations: no UI set, a UI that does not save, one
// that saves, and a removal. They share one scratch file, so the order matters: HostName must
// still be "h" after the second, and the removal comes last.
TEST(SetupSheetModel, AWindowsCallGoesToTheUiWhenOneIsThere)
{
    const auto body = [] {
        ScratchProfile scratch("[d]\nDriver=Norvane Informix\nHostName=h\n", "", "");
        int window = 0;
        // Without a UI the attributes are written as without a window.
        EXPECT_TRUE(configDataSource(&window, ODBC_CONFIG_DSN, "Norvane Informix", "DSN=d\0PortNumber=2\0\0", nullptr));
        EXPECT_NE(sectionOf(scratch.userFile(), "d").find("\nPortNumber=2\n"), std::string::npos);

        // Static, so the lambda below can use them without a capture and the test can change them
        // between calls.
        static void* seenWindow;
        static bool save;
        setSetupSheetUi([](SetupSheet& sheet, void* w, bool& saved) {
            seenWindow = w;
            sheet.field(300)->text = "from the sheet";
            CollectingSink sink;
            // With save false the sheet is not applied, so the text put in field 300 stays in the
            // sheet. The lambda returns true either way, and the results below show that the
            // call's result follows saved.
            saved = save && sheet.apply(sink) == 0;
            return true;
        });
        save = false;
        EXPECT_FALSE(configDataSource(&window, ODBC_CONFIG_DSN, "Norvane Informix", "DSN=d\0\0", nullptr));
        EXPECT_EQ(seenWindow, &window);
        EXPECT_NE(sectionOf(scratch.userFile(), "d").find("\nHostName=h\n"), std::string::npos) << "cancelled";
        save = true;
        EXPECT_TRUE(configDataSource(&window, ODBC_CONFIG_DSN, "Norvane Informix", "DSN=d\0\0", nullptr));
        EXPECT_NE(sectionOf(scratch.userFile(), "d").find("\nHostName=from the sheet\n"), std::string::npos);
        // A removal never shows the sheet.
        seenWindow = nullptr;
        // The window is passed here too, so it is the request that keeps the sheet away. The
        // cleared seenWindow would show a call to the UI.
        EXPECT_TRUE(configDataSource(&window, ODBC_REMOVE_DSN, "Norvane Informix", "DSN=d\0\0", nullptr));
        EXPECT_EQ(seenWindow, nullptr);
        EXPECT_EQ(sectionOf(scratch.userFile(), "d"), "");
        // Takes the UI away again, so that none is left set when the body ends.
        setSetupSheetUi(nullptr);
    };
    EXPECT_EQ(runInChild(body), 0);
}
