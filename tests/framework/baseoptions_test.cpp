// The connection options over a fixture odbc.ini read by the real ODBC installer library, each
// layout in a process of its own (the installer keeps what it read): which source wins (either
// keyword of the string, the data source's section, the default), DRIVER shutting the section
// out, the limits and refused numbers of each option, scrambled secrets with the driver's key,
// the code page that sets the connection's narrow encoding, switching locking off, and the
// warning for attributes nobody read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ucnvconv.h"
#include "foundation/zomessages.h"
#include "foundation/zoscramble.h"
#include "foundation/zotextconv.h"
#include "foundation/zovalueparser.h"
#include "resources/tzmessageids.h"
#include "support/diagnostics_capture.h"
#include "support/fakes.h"
#include "support/lock_probe.h"
#include "support/scratch_profile.h"

namespace {
// The driver's key, so the fixture shows that scrambled values are read with it.
constexpr char kKeyHex[] = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";

// Starts from the default key and overwrites the sixteen bytes (32 hex digits) and the addend.
// Both must equal ScrambleKey and ScrambleAddend in odbcInstIni(), or the secrets that odbcIni()
// encodes with this key would not decode to the texts the tests expect.
ZoScrambleKey fixtureKey()
{
    ZoScrambleKey key = defaultScrambleKey();
    hexToBytes(key.bytes, kKeyHex, 32);
    key.addend = 61;
    return key;
}

// Builds the data sources. The 0xFF byte stands in a string literal of its own because a hex
// escape takes in every hex digit after it: written as one literal, the 41 or the 0 that follows
// would become part of the escape. KeyPassword in [Broken] has a G where a hex digit belongs, so
// reading it as a secret fails.
std::string odbcIni()
{
    const ZoScrambleKey key = fixtureKey();
    return "[ODBC Data Sources]\nT=Listed Informix\n\n"
           "[T]\nDriver=Norvane Informix\nWorkArounds=5\nMaxRowsetSize=250\nLogonID=profileUser\n"
           "Password=profilePw\nModifySql=0\nCatalogOptions=\nDescription=a data source\n"
           "KeyStorePassword=" +
        encodeScrambledValue("kspw", key) +
        "\n"
        "TrustStorePassword=" +
        encodeScrambledValue(" tspw", key) +
        "\n"
        "HostNameInCertificate=\xFF"
        "41\n\n"
        "[Broken]\nDriver=Norvane Informix\nKeyPassword=\xFF"
        "0G\n\n"
        "[Plain]\nDriver=/opt/lib/tzifcl24.so\nEncryptionMethod=1\n";
}
// The section name is the text that [T] and [Broken] give as Driver and that the tests put in
// DRIVER={...}. The key entries stored here are how the code under test comes by the key of
// fixtureKey().
std::string odbcInstIni()
{
    return std::string("[Norvane Informix]\nDriver=/x/tzifcl24.so\nScrambleKey=") + kKeyHex + "\nScrambleAddend=61\n";
}

// Texts that show only the parameters of the messages the options post.
std::u16string parameterTexts(std::uint32_t id)
{
    // With the wording cut away, a posted message consists of its first parameter alone, so tests
    // can compare values such as "0 and 1" or a keyword without depending on the message text. An
    // id not listed here gives an empty string.
    switch (id) {
    case kMsgUnknownConnectAttribute:
    case kMsgEncryptionMethodInvalid: return u"%s1";
    case kMsgEncryptionUnsupported:
    case kMsgAppCodePageUnusable: return u"%d1";
    default: return u"";
    }
}

// A connection read the way SQLDriverConnect reads it: the bracket of the call, the string
// parsed with quotes off, the options, then the warning for what nobody read.
struct Reader {
    // Must stay declared before the connection, which is constructed from it and is destroyed
    // first.
    BaseEnv environment{fakeDriver()};
    FakeConnection connection{environment};
    std::vector<std::string> states;
    std::vector<std::uint32_t> ids;
    std::vector<std::string> texts;  // the parameters (see parameterTexts)

    // An empty data source name means no section is consulted. The thread model is set to a known
    // start so that the tests can tell a TCA value that changes it (threadperdriver) from one that
    // is ignored (Bogus).
    explicit Reader(std::string dataSource = "")
    {
        setMessageSource(parameterTexts);
        connection.setDataSourceName(std::move(dataSource));
        connection.setThreadModel(BaseThreadModel::ThreadPerConnection);
    }

    // Returns 0 or the failure code of readCommonOptions and replaces states, ids and texts with
    // the diagnostics of this call. With credentials off, UID in the string is left unread; with
    // parsed off, the options get a null parser, as when SQLConnect supplies no string.
    int read(const std::string& text, bool credentials = true, bool parsed = true)
    {
        BaseConnectionCall call(connection, SQL_API_SQLDRIVERCONNECT);
        ZoValueParser parser(text, ';', false, ZoTextEncoding::Utf8);
        parser.setQuoteChars('\0', '\0', '\0');
        EXPECT_EQ(parser.addIdentifierChars("_.()"), 0);
        EXPECT_EQ(parser.parse(), 0);
        const int rc = connection.readCommonOptions(call, text, parsed ? &parser : nullptr, credentials);
        // Has to follow readCommonOptions, since the attributes that call looked up are the ones
        // not to be warned about. After a failure the reading may have stopped early, so unread
        // keywords would mean nothing and no warning is posted.
        if (rc == 0 && parsed)
            warnUnusedAttributes(parser);
        call.exit(rc == 0 ? SQL_SUCCESS : SQL_ERROR);
        BaseErrorList& list = connection.diagnostics();
        states = diagnosticStates(list);
        ids.clear();
        texts.clear();
        for (std::size_t i = 0; i < list.size(); ++i) {
            ids.push_back(list.at(i)->messageId());
            const std::u16string& text = list.at(i)->text();
            // Narrows each UTF-16 unit to one char, which is enough because the parameters the
            // tests compare are ASCII.
            texts.emplace_back(text.begin(), text.end());
        }
        return rc;
    }

    // Looks up a single option with a fresh parser, without the call bracket or the other options.
    // A failure is folded into the result's text as "failed:...", so a table row can expect a
    // value or an error in the same column; the source then stays Absent.
    BaseOptionValue value(const std::string& text, const char* shortKey, const char* longKey, const char* fallback,
                          bool scrambled = false, bool parsed = true)
    {
        ZoValueParser parser(text, ';', false, ZoTextEncoding::Utf8);
        parser.setQuoteChars('\0', '\0', '\0');
        EXPECT_EQ(parser.parse(), 0);
        // Must exist before the lookup so that it catches the message a failure posts; front()
        // below relies on there being at least one.
        DiagnosticsCapture capture;
        BaseOptionValue result;
        if (connection.getAttributeValue(parsed ? &parser : nullptr, shortKey, longKey, fallback, result, scrambled) !=
            0)
            result.text = capture.messageIds().front() == kMsgAttributeListSyntax
                ? "failed:syntax"
                : "failed:" + std::to_string(capture.messageIds().front());
        return result;
    }
};

using Source = BaseOptionSource;
}  // namespace

TEST(ConnectionOptions, EachSourceInTurn)
{
    const auto body = [] {
        ScratchProfile scratch(odbcIni().c_str(), "", odbcInstIni().c_str());
        Reader reader("T");
        // The rows show the precedence string, section, default. "WA=" yields an empty text from
        // the string although the section stores 5, whereas the empty CatalogOptions in the
        // section falls through to the default 0. DRIVER in the string turns the stored 5 into the
        // default 0, and a null fallback with nothing found gives Absent.
        const struct {
            const char* text;
            const char* shortKey;
            const char* longKey;
            const char* fallback;
            const char* expect;
            Source source;
            bool parsed = true;
        } cases[] = {
            {"WA=7", "WA", "WorkArounds", "0", "7", Source::ConnectionString},
            {"workarounds=8", "WA", "WorkArounds", "0", "8", Source::ConnectionString},
            {"WA=", "WA", "WorkArounds", "0", "", Source::ConnectionString},
            {"", "WA", "WorkArounds", "0", "5", Source::Profile},
            {"", "WA", "WorkArounds", "0", "5", Source::Profile, false},  // SQLConnect: no string
            {"DRIVER={Norvane Informix}", "WA", "WorkArounds", "0", "0", Source::Default},
            {"", "CO", "CatalogOptions", "0", "0", Source::Default},  // stored empty
            {"", "KS", "KeyStore", nullptr, "", Source::Absent},
            {"MRS=1", nullptr, "MaxRowsetSize", "0", "250", Source::Profile},  // long keyword only
            {"WA=1;WorkArounds=2", "WA", "WorkArounds", "0", "failed:syntax", Source::Absent},
            {"PWD='it''s'", "PWD", "Password", nullptr, "it's", Source::ConnectionString},
            {"PWD='open", "PWD", "Password", nullptr, "'open", Source::ConnectionString},
            {"PWD={a;b}", "PWD", "Password", nullptr, "a;b", Source::ConnectionString},
            {"", "KSP", "KeyStorePassword", nullptr, "kspw", Source::Profile},
            {"", "HNIC", "HostNameInCertificate", nullptr,
             "\xFF"
             "41",
             Source::Profile},  // not a secret
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.text << " / " << c.longKey);
            // Derives the secret flag from the long keyword, so KeyStorePassword is decoded while
            // HostNameInCertificate keeps its 0xFF byte and digits as stored. PWD rows carry the
            // flag too, which shows that plain typed text passes through unchanged.
            const bool scrambled = std::string_view(c.longKey).ends_with("Password");
            BaseOptionValue v = reader.value(c.text, c.shortKey, c.longKey, c.fallback, scrambled, c.parsed);
            EXPECT_EQ(v.text, c.expect);
            EXPECT_EQ(v.source, c.source);
        }
        // Without a data source only the string and the defaults count.
        Reader none;
        EXPECT_EQ(none.value("", "WA", "WorkArounds", "0").source, Source::Default);
    };
    EXPECT_EQ(runInChild(body), 0);
}

TEST(ConnectionOptions, NumbersLimitsAndRefusedValues)
{
    const auto body = [] {
        ScratchProfile scratch("", "", "");
        // Several rows sit just past a limit: 4294967296 is 2^32, 65536 is 2^16, 4194304 KB times
        // 1024 is again 2^32, and 4294968 seconds times 1000 is 4294968000, above the 32-bit
        // maximum 4294967295. The accepted neighbours 4194303 and 4294967 are read further down.
        const struct {
            const char* text;
            std::uint32_t failedWith;  // 0: read
        } refused[] = {
            {"WA=4294967296", kMsgNumberOutOfRange},
            {"WA=-1", kMsgNotANumber},
            {"STK=65536", kMsgNumberOutOfRange},
            {"DLDBL=4194304", kMsgNumberOutOfRange},  // 4 GB of bytes does not fit the length
            {"DLDBL=4294967296", kMsgNumberOutOfRange},
            {"DLDBL=lots", kMsgNotANumber},
            {"ERT=4294968", kMsgNumberOutOfRange},  // seconds beyond 32 bits of milliseconds
            {"ERT=99999999999", kMsgNumberOutOfRange},
            {"VSC=maybe", kMsgNotANumber},
            {"EM=2", kMsgEncryptionMethodInvalid},
            {"EM=1", kMsgEncryptionUnsupported},  // an encrypted session, which is not made
            {"TranslationDLL=libtrans.so", 0},
            {"IACP=1015", kMsgAppCodePageUnusable},  // UTF-16 cannot be narrow text
        };
        for (const auto& c : refused) {
            SCOPED_TRACE(c.text);
            // A new reader per row keeps the options and diagnostics of one refused string away
            // from the next.
            Reader reader;
            EXPECT_EQ(reader.read(c.text), 1);
            // A row with 0 has no message id to compare and is recognised by its SQLSTATE instead.
            // IM009 is ODBC's state for a translation library that cannot be loaded.
            if (c.failedWith != 0) {
                EXPECT_EQ(reader.ids.back(), c.failedWith);
            } else {
                EXPECT_EQ(reader.states.back(), "IM009!");
            }
        }
        Reader em;
        EXPECT_EQ(em.read("EM=2"), 1);
        EXPECT_EQ(em.texts.back(), "0 and 1");
        EXPECT_EQ(em.states.back(), "HY000!");

        Reader reader;
        // Values that are adjusted instead of refused: a MaxRowsetSize of 0 becomes 10000,
        // SCLCBL=10 becomes 80 and SMRS=5 becomes 8192. ERT=soon falls back to 30 seconds although
        // DLDBL=lots is an error, so the options do not treat bad text alike. An empty
        // TranslationDLL loads nothing and passes.
        ASSERT_EQ(reader.read("DLDBL=4194303;ERT=soon;MRS=0;SCLCBL=10;SMRS=5;EM=0;VSC=n;TranslationDLL=;"
                              "TCA=threadperdriver;WA=16777216"),
                  0);
        EXPECT_TRUE(reader.states.empty());
        const BaseConnectionOptions& o = reader.connection.options();
        EXPECT_EQ(o.defaultLongDataBufferLength, 4194303u * 1024);
        EXPECT_EQ(o.enlistRetryTimeout, 30000u) << "text that is no number counts as the default";
        EXPECT_EQ(reader.connection.attributes().maxRowsetSize, 10000u);
        EXPECT_EQ(o.staticCursorLongColumnBufferLength, 80u);
        EXPECT_EQ(o.socketMaxReadSize, 8192);
        EXPECT_EQ(o.security.validateServerCertificate, 0);
        EXPECT_EQ(reader.connection.threadModel(), BaseThreadModel::ThreadPerDriver);
        // Follows from WA=16777216, which is 2^24, a single bit of the work-around mask.
        EXPECT_TRUE(reader.connection.attributes().ansiApplication);

        Reader more;
        // The opposite choices to the string above, plus switches set against their defaults.
        // SCLCBL=5000 is kept as given, and SMRS=junk ends as 0, not as the 8192 that the small
        // number 5 produced.
        ASSERT_EQ(more.read("ERT=4294967;MRS=20;SCLCBL=5000;SMRS=junk;VSC=Y;TCA=Bogus;MS=0;CSAC=1;RBP=0;EPL=1;OSC=1;"
                            "STK=1;ULQ=1;UPS=0;SUW=1;EFM=yes;WA3=9;DCOMP=1"),
                  0);
        const BaseConnectionOptions& m = more.connection.options();
        EXPECT_EQ(m.enlistRetryTimeout, 4294967000u);
        EXPECT_EQ(more.connection.attributes().maxRowsetSize, 20u);
        EXPECT_EQ(m.staticCursorLongColumnBufferLength, 5000u);
        EXPECT_EQ(m.socketMaxReadSize, 0);
        EXPECT_EQ(m.security.validateServerCertificate, 1);
        EXPECT_EQ(more.connection.threadModel(), BaseThreadModel::ThreadPerConnection)
            << "an unknown model changes nothing";
        // Compared for equality, not by bit: RBP=0 must also clear kColumnReportBinaryPrecision,
        // which is set when the string says nothing.
        EXPECT_EQ(m.columnFlags, kColumnSizeAsCharacter);
        EXPECT_TRUE(m.packetLogging && m.octetSizeCalculation && !m.usePositiveScale);
        EXPECT_EQ(m.workArounds3, 9u);
        EXPECT_EQ(m.driverCompatibility, 1);
        const std::uint32_t flags = more.connection.flags();
        EXPECT_FALSE(flags & kConnModifySql);
        EXPECT_TRUE(flags & kConnUseLongQualifiers);
        EXPECT_TRUE(flags & kConnSetUnicodeWorkarounds);
        // The string does not mention AUT, so this is the default; the last test switches it off.
        EXPECT_TRUE(flags & kConnApplicationUsingThreads);
        EXPECT_TRUE(more.connection.flags2() & kConn2StaticToKeyset);
        EXPECT_TRUE(more.connection.flags2() & kConn2FallbackMapping);
        // The fallback setting has to reach the converter as well as the flag word, and the
        // pointer is checked before it is used.
        ASSERT_NE(more.connection.converter(), nullptr);
        EXPECT_TRUE(more.connection.converter()->fallback());

        // The defaults of a string that sets nothing.
        Reader defaults;
        ASSERT_EQ(defaults.read(""), 0);
        const BaseConnectionOptions& d = defaults.connection.options();
        EXPECT_EQ(d.columnFlags, kColumnReportBinaryPrecision);
        EXPECT_EQ(d.defaultLongDataBufferLength, 1024u * 1024);
        EXPECT_EQ(d.enlistRetryTimeout, 30000u);
        EXPECT_TRUE(defaults.connection.flags() & kConnModifySql);
        EXPECT_FALSE(defaults.connection.flags() & kConnSetUnicodeWorkarounds);
        EXPECT_EQ(d.applicationCodePage, 106);
        // UTF-8 needs up to three bytes for one UTF-16 unit; the single-byte code page 2252 in a
        // later test gives 1.
        EXPECT_EQ(d.bytesPerCharacter, 3);
        EXPECT_EQ(defaults.connection.narrowEncoding(), ZoTextEncoding::Utf8);
    };
    EXPECT_EQ(runInChild(body), 0);
}

TEST(ConnectionOptions, DataSourceCredentialsSecretsAndDriver)
{
    const auto body = [] {
        ScratchProfile scratch(odbcIni().c_str(), "", odbcInstIni().c_str());
        Reader reader("T");
        // Without DRIVER in the string, [T] fills what was not typed: the user comes from LogonID,
        // while the typed password wins over profilePw. The two FromProfile flags record that
        // difference.
        ASSERT_EQ(reader.read("PWD=typed"), 0);
        EXPECT_TRUE(reader.states.empty());
        EXPECT_EQ(reader.connection.logonId(), "profileUser");
        EXPECT_TRUE(reader.connection.flags() & kConnLogonIdFromProfile);
        EXPECT_FALSE(reader.connection.flags() & kConnPasswordFromProfile);
        EXPECT_FALSE(reader.connection.flags() & kConnModifySql);
        const BaseConnectionOptions& o = reader.connection.options();
        EXPECT_EQ(o.workArounds, 5u);
        EXPECT_EQ(reader.connection.attributes().maxRowsetSize, 250u);
        EXPECT_EQ(o.security.keyStorePassword, "kspw") << "unscrambled with the driver's key";
        EXPECT_EQ(o.security.trustStorePassword, "tspw") << "and one leading blank dropped";
        // Taken from the entry for T under [ODBC Data Sources], not from the section's own Driver
        // line, which says "Norvane Informix".
        EXPECT_EQ(o.driverDescription, "Listed Informix");

        Reader stored("T");
        ASSERT_EQ(stored.read("", false, false), 0) << "SQLConnect: no string at all";
        EXPECT_EQ(stored.connection.logonId(), "profileUser") << "an empty SQLConnect user is the data source's";
        EXPECT_TRUE(stored.connection.flags() & kConnLogonIdFromProfile);
        EXPECT_EQ(stored.connection.options().workArounds, 5u);
        Reader broken("Broken");
        EXPECT_EQ(broken.read(""), 1) << "a stored secret that is not hexadecimal";
        EXPECT_EQ(broken.ids.back(), kMsgNotHexDigit);
        Reader given("Broken");
        // The short keyword finds the typed text first, so the undecodable value that failed just
        // above causes no error here.
        EXPECT_EQ(given.read("KP=typed"), 0) << "the string's value is taken; the stored one is never read";

        Reader braces;
        // No data source is involved. The braces keep the semicolon inside the password from
        // ending the value, and they are gone from the driver name that becomes the description.
        ASSERT_EQ(braces.read("DRIVER={Norvane Informix};UID=u;PWD={p;w}"), 0);
        EXPECT_EQ(braces.connection.logonId(), "u");
        EXPECT_EQ(braces.connection.options().driverDescription, "Norvane Informix");

        // A stored value goes through the same check as EM=1 typed in the string.
        Reader encrypted("Plain");
        EXPECT_EQ(encrypted.read(""), 1) << "EncryptionMethod=1 stored in the data source";
        EXPECT_EQ(encrypted.ids.back(), kMsgEncryptionUnsupported);
    };
    EXPECT_EQ(runInChild(body), 0);
}

TEST(ConnectionOptions, UnreadAttributesWarnOnce)
{
    const auto body = [] {
        ScratchProfile scratch("", "", "");
        Reader reader;
        // Five keywords are given and three warnings expected: IACP and Description are read, Foo
        // and Bar are unknown, and Bar is reported even though its value is empty. The warnings
        // leave the result at 0.
        ASSERT_EQ(reader.read("Foo=1;UID=u;IACP=106;Description=d;Bar=", false), 0);
        EXPECT_EQ(reader.states, (std::vector<std::string>{"01S00", "01S00", "01S00"}));
        EXPECT_EQ(reader.ids,
                  (std::vector<std::uint32_t>{kMsgUnknownConnectAttribute, kMsgUnknownConnectAttribute,
                                              kMsgUnknownConnectAttribute}));
        // The keywords, in the string's order: UID is not read without credentials.
        EXPECT_EQ(reader.texts, (std::vector<std::string>{"Foo", "UID", "Bar"}));
    };
    EXPECT_EQ(runInChild(body), 0);
}

TEST(ConnectionOptions, CodePageSetsTheNarrowEncoding)
{
    const auto body = [] {
        ScratchProfile scratch("", "", "");
        Reader reader;
        ASSERT_EQ(reader.read("IACP=2252"), 0);
        EXPECT_TRUE(isCodePageMode(reader.connection.narrowEncoding()));
        EXPECT_STREQ(byteClasses(reader.connection.narrowEncoding()).name, "windows-1252");
        EXPECT_STREQ(ansiCodePageName(), "UTF-8") << "the code page is the connection's, not the process's";
        EXPECT_EQ(reader.connection.options().applicationCodePage, 2252);
        EXPECT_EQ(reader.connection.options().bytesPerCharacter, 1);
        // Reading again on the same connection replaces the encoding, so the earlier code page
        // does not stick.
        ASSERT_EQ(reader.read("IACP=106"), 0);
        EXPECT_EQ(reader.connection.narrowEncoding(), ZoTextEncoding::Utf8);
    };
    EXPECT_EQ(runInChild(body), 0);
}

TEST(ConnectionOptions, ApplicationUsingThreadsOffReleasesTheConnectsLock)
{
    const auto body = [] {
        ScratchProfile scratch("", "", "");
        Reader reader;
        // Kept as a reference so that the same lock can be probed during the call and after it has
        // ended.
        ZoCriticalSection& lock = reader.connection.callLock();
        {
            // The bracket and the parser are built by hand because the lock must be probed between
            // reading the options and exit, a point that Reader::read does not expose. The inner
            // scope ends the call before the second probe.
            BaseConnectionCall call(reader.connection, SQL_API_SQLDRIVERCONNECT);
            ZoValueParser parser("AUT=0", ';', false);
            ASSERT_EQ(parser.parse(), 0);
            ASSERT_EQ(reader.connection.readCommonOptions(call, "AUT=0", &parser, true), 0);
            // Probed from another thread, since the point is whether anyone but the connecting
            // thread can get in while the call is still open.
            EXPECT_TRUE(otherThreadCanTake(lock)) << "released at once";
            call.exit(SQL_SUCCESS);
        }
        EXPECT_TRUE(otherThreadCanTake(lock)) << "the exit released nothing more";
        EXPECT_TRUE(lock.noLocking());
        // The switch reaches beyond this connection to the thread list's lock, while the profile
        // lock goes on locking. Running in a child process keeps that change away from the other
        // tests.
        EXPECT_TRUE(threadListLock().noLocking());
        EXPECT_FALSE(profileLock().noLocking());
        EXPECT_FALSE(reader.connection.flags() & kConnApplicationUsingThreads);
    };
    EXPECT_EQ(runInChild(body), 0);
}
