// The attribute-list parser with the settings of its callers: the grammar and its errors, values
// in braces, the setup list whose values may hold quotes, the used marks, and output connection
// strings that read back to the values they were built from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/zomessages.h"
#include "foundation/zovalueparser.h"
#include "resources/tzmessageids.h"
#include "support/diagnostics_capture.h"
#include "text_env.h"

using namespace std::string_view_literals;

namespace {
// Each value names one combination of separator, constructor flag and quoting, which the Parser
// constructor turns into settings. Browse and Setup keep the quote characters the parser starts
// with; Connect and Failover switch them off.
enum class Syntax {
    Connect,
    Failover,
    Browse,
    Setup
};

// A parser set up the way each caller sets it up.
struct Parser {
    ZoValueParser parser;
    // Setup splits at NUL, the other three at a semicolon. The third argument is true for Failover
    // alone, and there a repeated key passes: "UID=a;uid=b" keeps UID=a without an error, while
    // Connect rejects the same text at offset 9.
    Parser(Syntax syntax, std::string_view text, ZoTextEncoding mode = ZoTextEncoding::Utf8)
        : parser(text, syntax == Syntax::Setup ? '\0' : ';', syntax == Syntax::Failover, mode)
    {
        // With quoting off an apostrophe is ordinary value text, so "PWD='a;b'" ends its first
        // value at the semicolon and then fails at offset 8, the apostrophe inside what is now
        // read as a key. The added characters let keys such as "(x).y_z" through.
        if (syntax == Syntax::Connect || syntax == Syntax::Failover) {
            parser.setQuoteChars('\0', '\0', '\0');
            EXPECT_EQ(parser.addIdentifierChars("_.()"), 0);
        }
    }
    // Joins the stored attributes in order. It is also called after a failed parse, where it shows
    // what was stored before the error.
    std::string pairs() const
    {
        std::string out;
        for (std::size_t i = 0; i < parser.count(); ++i)
            out += (i ? "|" : "") + *parser.keyAt(i) + "=" + *parser.valueAt(i);
        return out;
    }
};

// Message texts that show the parameters: kMsgAttributeListSyntax its offset, the appended texts their keys.
std::u16string parameterTexts(std::uint32_t id)
{
    // Leaving out the wording lets a test compare offsets and keys alone: a repeated key found at
    // offset 9 reads "9|" followed by the key parameter.
    switch (id) {
    case kMsgAttributeListSyntax: return u"%d1";
    case kMsgAttributeListRepeatedKey: return u"|%s1";
    case kMsgAttributeListBothKeys: return u"|%s1|%s2";
    default: return u"?";
    }
}

class ParserTest : public ::testing::Test {
protected:
    ParserTest() { setMessageSource(parameterTexts); }
    // Takes the replacement texts out again, so that they do not stay in place for later tests.
    ~ParserTest() override { setMessageSource(nullptr); }
    // "syntax:text" of the one kMsgAttributeListSyntax record posted ("id:text" for another id),
    // empty when none was.
    std::string posted()
    {
        // Reads the list without emptying it, so a test that expects a fresh record has to clear
        // the list first or have posted nothing before.
        ZoErrorList& list = diagnostics_.list();
        if (list.size() == 0)
            return "";
        EXPECT_EQ(list.size(), 1u);
        const std::uint32_t id = list.at(0)->messageId();
        return (id == kMsgAttributeListSyntax ? "syntax" : std::to_string(id)) + ":" + list.at(0)->messageText();
    }
    DiagnosticsCapture diagnostics_;
};

struct ParseCase {
    Syntax syntax;
    // A view, because the Setup texts contain NULs. Those literals need the sv suffix: a view made
    // from a plain character pointer would end at the first NUL.
    std::string_view text;
    // For a failing text these are the pairs completed before the error, and a braced value
    // already counts as complete: "PWD={a}b;A=1" stores PWD=a and then fails at offset 7, the b
    // after the closing brace.
    std::string_view pairs;
    std::string_view error;  // "syntax:offset|appended parameters", empty for success
};

// Of DSN and DRIVER the one given first wins and the other is dropped silently. A brace opens a
// braced value only at the start of the value, so "PWD=a{b;c}" splits at its semicolon. A braced
// value that is never closed is reported where it starts: offset 10 for "UID=u;PWD={a".
const ParseCase kParse[] = {
    {Syntax::Connect, "DSN=a;;UID=b;", "DSN=a|UID=b", ""},
    {Syntax::Connect, "ODBC;DSN=a", "DSN=a", ""},
    {Syntax::Connect, "ODBC=x", "", "syntax:4"},
    {Syntax::Connect, "=x", "", "syntax:0"},
    {Syntax::Connect, "A-B=1", "", "syntax:1"},
    {Syntax::Connect, "DSN=a;DRIVER={x}", "DSN=a", ""},
    {Syntax::Connect, "DRIVER=x;DSN=a", "DRIVER=x", ""},
    {Syntax::Connect, "Data Source = sales data;", "Data Source=sales data", ""},
    {Syntax::Connect, "UID=a;uid=b", "UID=a", "syntax:9|="},
    {Syntax::Connect, "DSN=a;dsn=b", "DSN=a", "syntax:9|="},
    {Syntax::Failover, "UID=a;uid=b", "UID=a", ""},
    {Syntax::Connect, "Driver=x;Driver=y", "Driver=x", ""},
    {Syntax::Connect, "PWD=a;b=c", "PWD=a|b=c", ""},
    {Syntax::Connect, "PWD='a;b'", "PWD='a", "syntax:8"},
    {Syntax::Browse, "PWD='a;b';UID=u", "PWD='a;b'|UID=u", ""},
    {Syntax::Browse, "PWD=it's;UID=u", "", "syntax:4"},  // the quote would take UID along
    {Syntax::Connect, "A==b;B=1 C=2;E=;F=", "A==b|B=1 C=2|E=|F=", ""},
    {Syntax::Connect, "1st key=v;(x).y_z=w", "1st key=v|(x).y_z=w", ""},
    // Values in braces.
    {Syntax::Connect, "PWD={a;b};UID=u", "PWD=a;b|UID=u", ""},
    {Syntax::Connect, "PWD={x}}y}", "PWD=x}y", ""},
    {Syntax::Connect, "PWD={}};x};A=1", "PWD=};x|A=1", ""},
    {Syntax::Connect, "PWD= { a=b } ;A=1", "PWD= a=b |A=1", ""},
    {Syntax::Connect, "PWD={};DRIVER={Norvane Informix}", "PWD=|DRIVER=Norvane Informix", ""},
    {Syntax::Browse, "PWD={it's};UID=u", "PWD=it's|UID=u", ""},
    {Syntax::Connect, "UID=u;PWD={a", "UID=u", "syntax:10"},
    {Syntax::Connect, "PWD={a}b;A=1", "PWD=a", "syntax:7"},
    {Syntax::Connect, "PWD=a{b;c}", "PWD=a{b", "syntax:9"},
    // The setup list: NUL-separated, no quoting.
    {Syntax::Setup, "DSN=d\0Description=Bob's DSN\0HostName=h\0\0"sv, "DSN=d|Description=Bob's DSN|HostName=h", ""},
    {Syntax::Setup, "Description={x;\"y\0A=1\0"sv, "Description={x;\"y|A=1", ""},
    {Syntax::Setup, "Description\0A=1"sv, "", "syntax:11"},
};

TEST_F(ParserTest, GrammarAndErrors)
{
    for (const ParseCase& c : kParse) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        // The cases share one list; without this a record from an earlier case would show up in
        // the next one.
        diagnostics_.list().clear();
        Parser p(c.syntax, c.text);
        EXPECT_EQ(p.parser.parse(), c.error.empty() ? 0 : 1);
        EXPECT_EQ(p.pairs(), c.pairs);
        EXPECT_EQ(posted(), c.error);
    }
}

TEST_F(ParserTest, LookupsMarkAttributesUsed)
{
    Parser p(Syntax::Connect, "DSN=d;UID=u;Host=h;PWD=p;Port=1");
    ASSERT_EQ(p.parser.parse(), 0);
    // Asking whether a key exists ignores case and does not mark it used: Host is still among the
    // unused keys below.
    EXPECT_TRUE(p.parser.hasKey("host"));
    EXPECT_EQ(*p.parser.takeValue("uid"), "u");
    const std::string* value = nullptr;
    EXPECT_EQ(p.parser.takeEitherValue("Password", "PWD", value), 0);
    EXPECT_EQ(*value, "p");
    EXPECT_EQ(p.parser.takeValue("Database"), nullptr);
    // Finding neither name is no error. The pointer still refers to the PWD value here, so the
    // null check proves that it is overwritten.
    EXPECT_EQ(p.parser.takeEitherValue("Database", "DB", value), 0);
    EXPECT_EQ(value, nullptr);
    // Five attributes less UID and PWD, which were taken.
    EXPECT_EQ(p.parser.countUnused(), 3u);
    std::string unused;
    while (const std::string* key = p.parser.nextUnusedKey())
        unused += *key + " ";
    EXPECT_EQ(unused, "DSN Host Port ");
    EXPECT_EQ(p.parser.nextUnusedKey(), nullptr);

    // Marks follow the attributes that are added and removed.
    ASSERT_EQ(p.parser.resetUsage(), 0);
    ASSERT_EQ(p.parser.setValue("LogonID", "v", "UID"), 0);  // replaces UID, keeps its key
    ASSERT_EQ(p.parser.setValue("Database", "db"), 0);
    p.parser.deleteAttribute("host");
    EXPECT_EQ(*p.parser.takeValue("Database"), "db");
    EXPECT_EQ(p.pairs(), "DSN=d|UID=v|PWD=p|Port=1|Database=db");
    // Five attributes again, since Host went and Database came; only Database has been taken since
    // the marks were reset.
    EXPECT_EQ(p.parser.countUnused(), 4u);
    EXPECT_EQ(posted(), "");

    // Both names of one option given.
    Parser both(Syntax::Connect, "UID=a;LogonID=b");
    ASSERT_EQ(both.parser.parse(), 0);
    // Having both names present is what makes this fail. Offset 6 is where LogonID starts in the
    // text, and the names follow the order of the arguments, not of the text.
    EXPECT_EQ(both.parser.takeEitherValue("LogonID", "UID", value), 1);
    EXPECT_EQ(posted(), "syntax:6|LogonID|UID");
}

// Values an output connection string must carry, and the encodings they are written in.
struct RoundTrip {
    std::string_view codePage;
    ZoTextEncoding mode;
    std::vector<std::string_view> values;
};

class ParserRoundTrip : public TextEnvTest {};
INSTANTIATE_TEST_SUITE_P(CodePages, ParserRoundTrip, ::testing::Values(kTextEnvs[0], kTextEnvs[1], kTextEnvs[2]),
                         envName);

TEST_P(ParserRoundTrip, OutputStringsReadBackToTheirValues)
{
    // The cp932 values include characters whose second byte equals an ASCII one: 0x7D is also the
    // closing brace. Writer and reader must step over whole characters, or they would double that
    // byte or end the value there.
    const RoundTrip cases[] = {
        {"*",
         ZoTextEncoding::Utf8,
         {"a;b",
          "{a}",
          "}",
          "}}",
          "{",
          "it's",
          "\"q\"",
          "`b`",
          "x=y",
          " lead",
          "trail ",
          " ",
          "a b",
          "",
          ";",
          "}{;'=\" ",
          "==",
          "plain",
          "\xC3\xA9;\xE2\x82\xAC}",
          "DSN=x;UID=y"}},
        {"windows-1252", ZoTextEncoding::Ansi, {"caf\xE9;}", "\xA0x"}},
        {"cp932", ZoTextEncoding::Ansi, {"\x83\x7D;x", "\x83\x7D", "}\x95\x5C}", "\x81\x40pad\x81\x40", "a;\x83"}},
    };
    for (const RoundTrip& c : cases) {
        if (!applies(c.codePage))
            continue;
        for (std::string_view value : c.values) {
            SCOPED_TRACE(::testing::PrintToString(std::string(value)));
            ZoValueParser out(std::string_view(), ';', false, c.mode);
            // The tested value sits between two plain attributes, so one that is closed too early
            // or too late also disturbs the count or UID.
            ASSERT_EQ(out.setValue("DSN", "d"), 0);
            ASSERT_EQ(out.setValue("PWD", value), 0);
            ASSERT_EQ(out.setValue("UID", "u"), 0);
            ZoString text;
            ASSERT_EQ(out.toConnectString(text), 0);
            // A double-byte character cut off at the end of a braced value is dropped.
            const bool cut = value == "a;\x83";
            // The same text has to read back with quotes off and on. A value such as "it's" would
            // pass unbraced under Connect but open a quoted part under Browse.
            for (Syntax syntax : {Syntax::Connect, Syntax::Browse}) {
                Parser back(syntax, text.view(), c.mode);
                ASSERT_EQ(back.parser.parse(), 0) << text.c_str();
                ASSERT_EQ(back.parser.count(), 3u) << text.c_str();
                // For the cut value, three bytes long, the first two, "a;", are expected back.
                EXPECT_EQ(*back.parser.valueAt(1), cut ? value.substr(0, 2) : value) << text.c_str();
                EXPECT_EQ(*back.parser.valueAt(2), "u");
            }
        }
    }
}

TEST(ParserOutput, WritesPlainValuesAsTheyAre)
{
    Parser p(Syntax::Connect, "DSN=a;PWD={x}}y}; Data Source = s ;DRIVER={Norvane Informix}");
    ASSERT_EQ(p.parser.parse(), 0);
    ZoString text;
    ASSERT_EQ(p.parser.toConnectString(text), 0);
    // DRIVER is missing because parsing dropped it after DSN. The value x}y gets its braces and
    // doubled brace back, and the blanks around Data Source and its value are gone.
    EXPECT_EQ(text.view(), "DSN=a;PWD={x}}y};Data Source=s");
    // A blank inside a value needs no braces, while the separator passed in does, whichever
    // character it is.
    EXPECT_FALSE(connectValueNeedsBraces("Norvane Informix", ';', ZoTextEncoding::Utf8));
    EXPECT_TRUE(connectValueNeedsBraces("a|b", '|', ZoTextEncoding::Utf8));
}
}  // namespace
