// Wide strings: conversions from the three modes and back, and message templates.
#include <gtest/gtest.h>

#include <string>

#include "foundation/zostringw.h"
#include "foundation/zotextconv.h"
#include "resources/tzmessageids.h"
#include "support/diagnostics_capture.h"

using namespace std::string_view_literals;

namespace {
// Checks that wide strings take text from UTF-8, the ANSI code page and UTF-16 bytes, give it back
// as narrow text, and survive edits and failed conversions. Conversion cases run from a table that
// sets the code page per row. The templates at the end build on the same string: setting one
// starts the marker count, and each substitution fills the next number in the current text.
constexpr ZoTextEncoding U = ZoTextEncoding::Utf8;
constexpr ZoTextEncoding A = ZoTextEncoding::Ansi;

// Sets the process-wide code page for a scope and resets it on every way out, also when an
// assertion leaves the test early. The constructor uses EXPECT because the fatal ASSERT forms
// return from the function and cannot stand in a constructor.
struct AnsiCodePage {
    explicit AnsiCodePage(const char* name) { EXPECT_TRUE(setAnsiCodePageForTesting(name)); }
    ~AnsiCodePage() { setAnsiCodePageForTesting(nullptr); }
};

struct AssignCase {
    const char* codePage;
    std::string_view text;
    ZoTextEncoding mode;
    std::u16string_view wide;
};

// The UTF-16 row holds little-endian bytes: 41 00 is "A", and 3D D8 00 DE are the units 0xD83D
// 0xDE00, the surrogate pair of U+1F600.
const AssignCase kAssigns[] = {
    {"UTF-8", "\xE2\x82\xAC"sv, U, u"\u20AC"},
    {"windows-1252", "\x80"sv, A, u"\u20AC"},
    {"windows-1252", "caf\xE9"sv, A, u"caf\u00E9"},
    {"cp932", "a\x82\xA0"sv, A, u"a\u3042"},
    {"cp932", "a\x81"sv, A, u"a"},  // a cut-off lead byte is dropped
    {"UTF-8", "a\xC3"sv, A, u"a"},
    {"UTF-8", "plain"sv, A, u"plain"},
    {"UTF-8", "\x41\x00\x3D\xD8\x00\xDE"sv, ZoTextEncoding::Utf16, u"A\U0001F600"},
};

TEST(ZoStringWTest, AssignConvertsFromTheMode)
{
    for (const AssignCase& c : kAssigns) {
        SCOPED_TRACE(std::string(c.codePage) + " " + ::testing::PrintToString(std::string(c.text)));
        AnsiCodePage codePage(c.codePage);
        ZoStringW s;
        ASSERT_EQ(s.assign(c.text, c.mode), 0);
        EXPECT_EQ(s.view(), c.wide);
        EXPECT_EQ(s.c_str()[s.length()], 0);
    }
}

TEST(ZoStringWTest, InvalidUtf8PostsTruncationState)
{
    DiagnosticsCapture diag;
    ZoStringW s;
    // The earlier content shows that a failed conversion leaves the string untouched, without even
    // the valid "a" in front of the bad byte.
    ASSERT_EQ(s.assign(u"kept"), 0);
    EXPECT_EQ(s.assign("a\xFF"sv, U), 1);
    EXPECT_EQ(s.view(), u"kept");
    ASSERT_NE(diag.last(), nullptr);
    EXPECT_EQ(diag.lastId(), kMsgConversionFailed);
    EXPECT_FALSE(diag.last()->isWarning());
    // The state belongs to the warning class 01, yet the record counts as an error, so callers
    // cannot tell the two apart by the state.
    EXPECT_EQ(diag.last()->effectiveSqlState(), "01004");
    EXPECT_EQ(diag.last()->stateIndex(), 4);
}

TEST(ZoStringWTest, ToNarrowConvertsIntoTheMode)
{
    ZoStringW s;
    ASSERT_EQ(s.assign(u"\u00E9"), 0);
    EXPECT_STREQ(s.toNarrow(U), "\xC3\xA9");
    ASSERT_EQ(s.assign(u"a\xD800"
                       "b"),
              0);
    EXPECT_STREQ(s.toNarrow(U),
                 "a\x00"
                 "b");  // not valid UTF-16: the low bytes
    // The string comparison above ends at the zero byte that 0xD800 leaves, so all three bytes are
    // compared here by length.
    EXPECT_EQ(std::string(s.toNarrow(U), 3),
              "a\x00"
              "b"sv);
    AnsiCodePage codePage("windows-1252");
    ASSERT_EQ(s.assign(u"\u20AC\u00E9"), 0);
    EXPECT_STREQ(s.toNarrow(A), "\x80\xE9");
}

TEST(ZoStringWTest, EditingKeepsEveryUnit)
{
    ZoStringW s;
    std::u16string tail(70000, u'x');
    tail.back() = u'z';
    ASSERT_EQ(s.assign(u"ab" + tail), 0);
    ASSERT_EQ(s.replace(0, 2, u"ABC"), 0);
    EXPECT_EQ(s.view(), u"ABC" + tail);
    // Three new units and 69999 units of "x" lie before the "z", which gives 70002; a 16-bit
    // offset could not hold it.
    EXPECT_EQ(s.find(u"z"), 70002u);
    EXPECT_EQ(s.find(std::u16string(80000, u'x')), s.length());
    ASSERT_EQ(s.assign(u"a%s1b%s1"), 0);
    ASSERT_EQ(s.replaceAll(u"%s1", u"[%s1]"), 0);
    EXPECT_EQ(s.view(), u"a[%s1]b[%s1]");
    ASSERT_EQ(s.assign(u"\U00010400"), 0);
    EXPECT_EQ(s.find(u"\xDC00"), s.length());  // never inside a surrogate pair
    // Each byte becomes one unit of the same value, so 0xE9 turns into U+00E9 without any code
    // page.
    ASSERT_EQ(s.appendBytes("\xE9!"), 0);
    EXPECT_EQ(s.view(), u"\U00010400\u00E9!");
    ZoStringW upper;
    ASSERT_EQ(upper.assign(u"\U00010400\u00C9!"), 0);
    // The two strings differ in the case of the accented letter, so compare ignores case beyond
    // ASCII too.
    EXPECT_EQ(s.compare(upper), 0);
}

TEST(ZoParamStringWTest, FillsMarkersInOrder)
{
    ZoParamStringW s;
    ASSERT_EQ(s.setTemplate("%d1 rows, %s2 (%d1)", U), 0);
    ASSERT_EQ(s.substituteInt(-5), 0);
    ZoStringW name;
    ASSERT_EQ(name.assign(u"t\u00E9"), 0);
    ASSERT_EQ(s.substituteString(name), 0);
    EXPECT_EQ(s.view(), u"-5 rows, t\u00E9 (-5)");
    ASSERT_EQ(s.substituteUnsigned(9), 0);  // no marker 3: unchanged, still success
    EXPECT_EQ(s.view(), u"-5 rows, t\u00E9 (-5)");
    ASSERT_EQ(s.setTemplateW(u"%s1%s1"), 0);
    // The value "%s" is a view into the text being rewritten, so it must stay intact until the
    // second marker is filled as well.
    ASSERT_EQ(s.substituteText(s.view().substr(0, 2)), 0);  // a value taken from the template
    EXPECT_EQ(s.view(), u"%s%s");
    EXPECT_FALSE(s.failed());
}

TEST(ZoParamStringWTest, AFailedTemplateSetsTheFlag)
{
    DiagnosticsCapture diag;
    ZoParamStringW s;
    // In UTF-8 mode a lead byte without its continuation is an error, while the ANSI mode drops
    // it, as the conversion table shows. The next template that converts clears the flag.
    EXPECT_EQ(s.setTemplate("\xC3", U), 1);
    EXPECT_TRUE(s.failed());
    ASSERT_EQ(s.setTemplate("ok %s1", U), 0);
    EXPECT_FALSE(s.failed());
}
}  // namespace
