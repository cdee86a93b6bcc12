// ConfigDSN's core over scratch odbc.ini files read and written by the real ODBC installer
// library, each layout in a process of its own: the order in which a row's value is found, the
// attribute list read to its end, the stored form of combo and scrambled values, SAVEFILE's
// connection string, a rename that writes the new data source before it removes the old one, the
// translator's hidden rows, and the one resource reference a call takes.
#include <gtest/gtest.h>

#include <odbcinst.h>

#include <string>

#include "foundation/zomessages.h"
#include "foundation/zoscramble.h"
#include "informix/infconn.h"
#include "setup/infs.h"
#include "support/diagnostics_capture.h"
#include "support/scratch_profile.h"

namespace {
using Kind = BaseKeywordControlKind;

// Gives the tests a context already filled for this driver's keyword table. A parse that fails is
// only noted as a test failure, and the context comes back anyway, so a test that expects a
// refusal calls makeSetupContext and parseSetupAttributes itself. The attributes must end with an
// empty entry, that is with two nulls.
SetupContext informixContext(SetupRequest request, const char* attributes)
{
    SetupContext context = makeSetupContext(infKeywordTable(), request, "Norvane Informix", false);
    EXPECT_EQ(parseSetupAttributes(context, attributes), 0) << context.failure.text;
    return context;
}

// Tells an unset row from an empty one: no value reads "(none)", a value that was set to nothing
// reads "". The translator test depends on the difference when a choice is cleared.
std::string valueOf(const SetupContext& context, std::string_view keyword)
{
    const std::optional<std::size_t> row = context.rowOf(keyword);
    EXPECT_TRUE(row) << keyword;
    return row && context.values[*row] ? *context.values[*row] : "(none)";
}

// Returns the section from its header up to and including the line end before the next header, or
// "" if the file has no such section. In "[a]\nK=1\n[b]\n" the search for "\n[" stops at 7, so 8
// characters are kept: "[a]\nK=1\n".
std::string sectionOf(const std::string& file, const std::string& name)
{
    const std::string text = ScratchProfile::read(file);
    // The closing bracket and line end belong to the search, so that "new" does not find the
    // section "newer".
    const std::size_t start = text.find("[" + name + "]\n");
    if (start == std::string::npos)
        return "";
    const std::size_t end = text.find("\n[", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

// Looks the data source up with the odbcinst tool instead of reading the file, so it shows what
// another process would find. The name goes into a shell command within single quotes and must not
// contain one itself.
bool resolves(const std::string& name)
{
    return ScratchProfile::run("odbcinst -q -s -n '" + name + "' 2>&1").find("Driver=Norvane Informix") !=
        std::string::npos;
}
}  // namespace

TEST(SetupValues, StoredForms)
{
    // A combo value is cut to its leading digits only when a dash follows them, with or without
    // blanks or tabs between: "12 \t - twelve" gives "12". Without leading digits, as in "- 5", it
    // stays whole. An edit field is never cut, even when its text looks like a combo entry.
    const struct {
        Kind kind;
        const char* value;
        const char* stored;
    } cases[] = {
        {Kind::ComboList, "0 - None", "0"},
        {Kind::ComboList, "30-x", "30"},
        {Kind::Combo, "12 \t - twelve", "12"},
        {Kind::ComboList, "05 Sec.", "05 Sec."},  // no dash after the digits
        {Kind::ComboList, "- 5", "- 5"},
        {Kind::Edit, "0 - None", "0 - None"},
        {Kind::Check, "1", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(storedValue({.longKeyword = "K", .controlKind = c.kind}, c.value), c.stored);
    }

    const BaseKeywordDescriptor secret{.longKeyword = "Secret", .controlKind = Kind::ScrambledEdit};
    // The scrambled text is checked by decoding it back, so the test does not depend on its exact
    // form. The semicolon in the value must survive the round trip.
    const std::string stored = storedValue(secret, "pa;ss");
    std::string clear;
    ASSERT_TRUE(isScrambledValue(stored));
    ASSERT_EQ(decodeScrambledValue(stored, clear), 0);
    EXPECT_EQ(clear, "pa;ss");
    EXPECT_EQ(storedValue(secret, stored), stored) << "a stored form is not scrambled twice";
}

TEST(SetupValues, EachRowTakesTheAttributeThenTheDataSourceThenItsDefault)
{
    const auto body = [] {
        // The value is 607 characters long: 6 for "(HOST=", 600 letters and the closing
        // parenthesis.
        const std::string alternates = "(HOST=" + std::string(600, 'a') + ")";
        const std::string profile = "[d]\nDriver=Norvane Informix\nHostName=stored\nServerName=srv\nDatabase=\n"
                                    "ConnectionRetryDelay=7\nAlternateServers=" +
            alternates + "\n";
        ScratchProfile scratch(profile.c_str(), "", "");
        SetupContext context =
            informixContext(SetupRequest::Configure, "DSN=d\0Host=short\0PortNumber=1\0SRVR=s\0ServerName=l\0\0");
        EXPECT_EQ(context.passedName, "d");
        EXPECT_EQ(context.workingName, "d");
        EXPECT_EQ(valueOf(context, "HostName"), "short");  // the short keyword beats the stored value
        EXPECT_EQ(valueOf(context, "ServerName"), "l");  // the long keyword beats the short one
        EXPECT_EQ(valueOf(context, "PortNumber"), "1");
        EXPECT_EQ(valueOf(context, "ConnectionRetryDelay"), "7");
        // Neither the attributes nor the stored section name this row, so its default is what
        // remains.
        EXPECT_EQ(valueOf(context, "ConnectionRetryCount"), "0");
        EXPECT_EQ(valueOf(context, "Database"), "(none)");  // stored empty, and no default
        // The default is held in the form the dialog shows. It is reduced to "0" only on output,
        // as the connection string in the SAVEFILE test shows.
        EXPECT_EQ(valueOf(context, "CancelDetectInterval"), "0 - None");
        EXPECT_EQ(valueOf(context, "AlternateServers"), alternates) << "read whole, never cut";

        // A file data source starts from the defaults, whatever a data source of that name holds.
        SetupContext file = informixContext(SetupRequest::Add, "SAVEFILE=d\0\0");
        EXPECT_TRUE(file.saveFile);
        EXPECT_EQ(file.passedName, "");
        EXPECT_EQ(file.workingName, "d");
        // The stored section d has HostName=stored and a retry delay of 7. Finding no host here,
        // and the default delay of 3 below, proves that the section was not read.
        EXPECT_EQ(valueOf(file, "HostName"), "(none)");
        EXPECT_EQ(valueOf(file, "ConnectionRetryDelay"), "3");
    };
    EXPECT_EQ(runInChild(body), 0);
}

TEST(SetupValues, TheAttributeListIsReadToItsEnd)
{
    const auto body = [] {
        ScratchProfile scratch("", "", "");
        DiagnosticsCapture diagnostics;
        // The list is put together piece by piece because a literal with embedded nulls would be
        // cut at the first one when turned into a std::string.
        std::string list = "DSN=d";
        list += '\0';
        list += "Description=" + std::string(3000, 'x');
        list += '\0';
        list += "HostName=after";
        list += '\0';
        list += '\0';
        SetupContext context = informixContext(SetupRequest::Add, list.c_str());
        // This attribute stands behind the 3000-character one, so finding it shows that a long
        // entry neither ends the reading nor shifts where the next one starts.
        EXPECT_EQ(valueOf(context, "HostName"), "after");
        EXPECT_EQ(valueOf(context, "Description").size(), 3000u);

        // A second text in parentheses is dropped from a change or a removal only.
        const char withName[] = "DSN=d\0(Norvane Informix)\0HostName=h\0\0";
        // HostName comes after the text in parentheses, so its value also shows that the dropped
        // entry does not end the list.
        EXPECT_EQ(valueOf(informixContext(SetupRequest::Configure, withName), "HostName"), "h");
        EXPECT_EQ(valueOf(informixContext(SetupRequest::Remove, withName), "HostName"), "h");
        SetupContext add = makeSetupContext(infKeywordTable(), SetupRequest::Add, "Norvane Informix", false);
        EXPECT_EQ(parseSetupAttributes(add, withName), 1);
        EXPECT_EQ(add.failure.code, static_cast<std::uint32_t>(ODBC_ERROR_INVALID_KEYWORD_VALUE));
        EXPECT_FALSE(add.failure.text.empty());

        // Attributes that name no row pass through; the special keys and Driver do not.
        SetupContext other =
            informixContext(SetupRequest::Add, "DSN=d\0OutStrAddr=0x10\0Driver=x\0IANAAppCodePage=106\0Port=1\0\0");
        // Five attributes go in and one is left over. The check must stop the test here on
        // failure, since the next lines index the first element.
        ASSERT_EQ(other.otherAttributes.size(), 1u);
        EXPECT_EQ(other.otherAttributes[0].first, "IANAAppCodePage");
        EXPECT_EQ(other.otherAttributes[0].second, "106");
    };
    EXPECT_EQ(runInChild(body), 0);
}

TEST(SetupWrite, SaveFileGivesTheConnectionStringAndWritesNothing)
{
    const auto body = [] {
        ScratchProfile scratch("", "", "");
        std::string out = "unchanged";
        EXPECT_TRUE(configDataSource(nullptr, ODBC_ADD_DSN, "{Norvane Informix}",
                                     "SAVEFILE=/tmp/x.dsn\0HostName=h\0Description=\0LogonID=a;b\0\0", &out));
        // The rows left empty, such as Description, are omitted, while the defaults are written
        // out. The braces around the driver's name are gone, and LogonID gains a pair because its
        // value contains a semicolon, which would otherwise end it.
        EXPECT_EQ(out,
                  "DRIVER=Norvane Informix;HostName=h;LogonID={a;b};ApplicationUsingThreads=1;CancelDetectInterval=0;"
                  "TrimBlankFromIndexName=1;UseDelimitedIdentifier=0;LoadBalancing=0;ConnectionRetryCount=0;"
                  "ConnectionRetryDelay=3;");
        EXPECT_EQ(ScratchProfile::read(scratch.userFile()), "");
        EXPECT_EQ(ScratchProfile::read(scratch.systemFile()), "");
    };
    EXPECT_EQ(runInChild(body), 0);
}

TEST(SetupWrite, ARenameWritesTheNewDataSourceWholeBeforeItRemovesTheOld)
{
    const auto body = [] {
        ScratchProfile scratch("[old]\nDriver=Norvane Informix\nHostName=h\nEnablePacketLogging=1\nPassword=pw\n",
                               "[other]\nDriver=Norvane Informix\n", "");
        SetupContext context = informixContext(SetupRequest::Configure, "DSN=old\0PortNumber=9\0\0");
        // Changing the working name while the passed name stays "old" is what makes this write a
        // rename.
        context.workingName = "new";
        ASSERT_EQ(writeDataSource(context), 0) << context.failure.text;
        EXPECT_EQ(sectionOf(scratch.userFile(), "old"), "");
        const std::string renamed = sectionOf(scratch.userFile(), "new");
        // The lines come from different sources: PortNumber from the attributes,
        // ConnectionRetryDelay from its default, and the others from the old section. Each is
        // searched with a line end on both sides, so PortNumber=9 would not match PortNumber=90.
        for (const char* line : {"Driver=Norvane Informix", "HostName=h", "PortNumber=9", "EnablePacketLogging=1",
                                 "Password=pw", "ConnectionRetryDelay=3"})
            EXPECT_NE(renamed.find(std::string("\n") + line + "\n"), std::string::npos) << line << " in " << renamed;
        EXPECT_TRUE(resolves("new"));
        EXPECT_FALSE(resolves("old"));
        EXPECT_TRUE(resolves("other"));

        // A write that fails keeps the old data source as it was.
        const std::string before = sectionOf(scratch.userFile(), "new");
        std::string tooLong = "DSN=new";
        tooLong += '\0';
        tooLong += "AlternateServers=" + std::string(1200, 'a');
        tooLong += '\0';
        // The helper expects the parse to succeed even with a value of 1200 characters, so the
        // failure below belongs to the write. The second null that ends the list is the one
        // c_str() supplies.
        SetupContext failing = informixContext(SetupRequest::Configure, tooLong.c_str());
        failing.workingName = "newer";
        DiagnosticsCapture diagnostics;
        EXPECT_EQ(writeDataSource(failing), 1);
        EXPECT_EQ(failing.failure.code, static_cast<std::uint32_t>(ODBC_ERROR_REQUEST_FAILED));
        EXPECT_EQ(sectionOf(scratch.userFile(), "new"), before);
        EXPECT_TRUE(resolves("new"));
    };
    EXPECT_EQ(runInChild(body), 0);
}

TEST(SetupWrite, InvalidNamesAreRefusedBeforeAnythingIsWritten)
{
    const auto body = [] {
        ScratchProfile scratch("[keep]\nDriver=Norvane Informix\n", "", "");
        // An empty name, three with characters that are not allowed, and one of 34 characters,
        // beyond ODBC's limit of 32 for a data source name.
        for (const char* name : {"", "a[b", "x;y", "{z}", "0123456789012345678901234567890123"}) {
            SCOPED_TRACE(name);
            SetupContext context = informixContext(SetupRequest::Add, "HostName=h\0\0");
            // The name is set directly on the context and so bypasses the attribute parser:
            // writeDataSource has to check it itself.
            context.workingName = name;
            EXPECT_EQ(writeDataSource(context), 1);
            EXPECT_EQ(context.failure.code, static_cast<std::uint32_t>(ODBC_ERROR_INVALID_NAME));
            EXPECT_EQ(context.failure.text, kInvalidNameText);
        }
        EXPECT_EQ(ScratchProfile::read(scratch.userFile()), "[keep]\nDriver=Norvane Informix\n");
    };
    EXPECT_EQ(runInChild(body), 0);
}

TEST(SetupTranslator, TheChoiceBecomesThreeHiddenRowsWrittenWithTheOthers)
{
    const auto body = [] {
        ScratchProfile scratch("[d]\nDriver=Norvane Informix\nTranslationName=before\nTranslationDll=/old.so\n", "",
                               "");
        // These are static so that the chooser below can use them without capturing anything.
        static std::string seenName, seenLibrary;
        static bool choose;
        static std::string library;
        // The chooser receives the current name and library and overwrites them with the choice.
        // Returning false means that nothing was chosen, and the context must then keep its rows
        // as they were.
        setTranslatorChooser([](void*, std::string& name, std::string& lib, std::uint32_t& option) {
            seenName = name;
            seenLibrary = lib;
            if (!choose)
                return false;
            name = "Upper";
            lib = library;
            // This option is above 2147483647, the largest signed 32-bit number. If it were
            // formatted as signed, the row would read -294967296 instead of 4000000000.
            option = 4000000000u;
            return true;
        });
        SetupContext context = informixContext(SetupRequest::Configure, "DSN=d\0\0");
        const std::size_t rows = context.rows.size();

        choose = false;
        EXPECT_EQ(addTranslatorKeywords(context, nullptr), 1);
        EXPECT_EQ(seenName, "before");
        EXPECT_EQ(seenLibrary, "/old.so");
        EXPECT_EQ(context.rows.size(), rows);

        choose = true;
        library = "/x/upper.so";
        EXPECT_EQ(addTranslatorKeywords(context, nullptr), 0);
        // The loop below indexes the three new rows, which are expected at the end of the table,
        // so a wrong count must stop the test here.
        ASSERT_EQ(context.rows.size(), rows + 3);
        for (std::size_t i = rows; i < rows + 3; ++i) {
            EXPECT_EQ(context.rows[i].controlKind, Kind::Hidden);
            EXPECT_STREQ(context.rows[i].longKeyword, context.rows[i].shortKeyword);
        }
        EXPECT_EQ(valueOf(context, "TranslationOption"), "4000000000");
        ASSERT_EQ(writeDataSource(context), 0);
        const std::string written = sectionOf(scratch.userFile(), "d");
        EXPECT_NE(written.find("TranslationName=Upper\n"), std::string::npos) << written;
        EXPECT_NE(written.find("TranslationDll=/x/upper.so\n"), std::string::npos) << written;

        // The rows are found again by name, not appended twice; no library clears the choice.
        library = "";
        // The chooser still answers with the name "Upper" and the large option. The empty library
        // alone makes the rows read "" and "0".
        EXPECT_EQ(addTranslatorKeywords(context, nullptr), 0);
        EXPECT_EQ(context.rows.size(), rows + 3);
        EXPECT_EQ(seenName, "Upper");
        EXPECT_EQ(valueOf(context, "TranslationName"), "");
        EXPECT_EQ(valueOf(context, "TranslationOption"), "0");
        setTranslatorChooser(nullptr);
    };
    EXPECT_EQ(runInChild(body), 0);
}

TEST(SetupCall, EachCallTakesOneResourceReferenceAndReleasesIt)
{
    const auto body = [] {
        ScratchProfile scratch("", "", "");
        // The count is compared with its value before the calls, so the test does not assume that
        // it starts at zero. The three calls leave by different ways: a success, a refused name
        // and an unknown request.
        const int before = resourceReferenceCount();
        EXPECT_TRUE(configDataSource(nullptr, ODBC_ADD_DSN, "Norvane Informix", "DSN=a\0\0", nullptr));
        EXPECT_EQ(resourceReferenceCount(), before);
        EXPECT_FALSE(configDataSource(nullptr, ODBC_ADD_DSN, "Norvane Informix", "DSN=a(\0\0", nullptr));
        EXPECT_EQ(resourceReferenceCount(), before);
        // ODBC's request types run from 1 to 7, so 9 is none of them. The attribute list may be
        // null here, as the call is refused for its request type.
        EXPECT_FALSE(configDataSource(nullptr, 9, "Norvane Informix", nullptr, nullptr));
        EXPECT_EQ(resourceReferenceCount(), before);
        // Outside SQLConfigDataSource nothing empties the installer's queue: the last record is this call's.
        DWORD code = 0;
        DWORD last = 0;
        char text[512] = "";
        WORD length = 0;
        // Installer records are numbered from 1, and the loop ends at the first number without
        // one. A text cut to fit the buffer would return SQL_SUCCESS_WITH_INFO and end it too
        // early, so the buffer has to hold each message whole.
        for (WORD record = 1; SQLInstallerError(record, &code, text, sizeof text, &length) == SQL_SUCCESS; ++record)
            last = code;
        EXPECT_EQ(last, static_cast<DWORD>(ODBC_ERROR_INVALID_REQUEST_TYPE));
    };
    EXPECT_EQ(runInChild(body), 0);
}
