// Narrow strings, the editing cursor and the narrow template.
#include <gtest/gtest.h>

#include <string>

#include "foundation/zoreplace.h"
#include "foundation/zostring.h"
#include "foundation/zotextconv.h"
#include "resources/tzmessageids.h"
#include "support/diagnostics_capture.h"
#include "support/fault_loop.h"

using namespace std::string_view_literals;

namespace {
// Checks narrow string views, the owning string, the in-place editing cursor and the
// numbered-marker template. Many cases feed a string a piece of its own buffer, or edit a buffer
// that the string does not own, because there a reallocation or an overlapping move would damage
// the text. The cursor works on a target string: bytes move from the unread input to the output or
// are dropped, and finishing joins the two parts again. Failures are checked through the return
// code, the captured message and the unchanged content.
constexpr ZoTextEncoding U = ZoTextEncoding::Utf8;
constexpr ZoTextEncoding A = ZoTextEncoding::Ansi;

// The ANSI code page is a process-wide setting, so it is reset after the test; otherwise later
// tests that use the ANSI mode would run under cp932.
class CodePage932 : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(setAnsiCodePageForTesting("cp932")); }
    void TearDown() override { setAnsiCodePageForTesting(nullptr); }
};

TEST_F(CodePage932, ViewsNeverMatchAtATrailByte)
{
    // In cp932 the bytes 0x95 0x5C form one character, so the first real backslash is at offset 2,
    // followed by "a" at 3 and "b" at 4. A search that finds nothing answers the length of the
    // view, here 5.
    const ZoSubString view("\x95\x5C\x5C"
                           "ab"sv,
                           A);
    EXPECT_EQ(view.findChar('\\'), 2u);
    EXPECT_EQ(view.findChar('\\', 3), view.length());
    EXPECT_EQ(view.findText("\\a"), 2u);
    EXPECT_EQ(view.countChar('\\'), 1u);
    EXPECT_TRUE(view.containsChar('a'));
    // 0x61 is the code of "a", but here it is the trail byte of the pair 0x81 0x61.
    EXPECT_FALSE(ZoSubString("\x81\x61"sv, A).containsChar('a'));
}

TEST(ZoSubStringTest, HashAndOrderIgnoreCase)
{
    const ZoSubString lower("select x"sv, U), upper("SELECT y"sv, U), other("insert"sv, U);
    // The two texts differ after the blank and still hash alike, so equal hashes do not mean equal
    // texts; a lookup has to compare as well.
    EXPECT_EQ(lower.hash(), upper.hash());
    EXPECT_NE(lower.hash(), other.hash());
    EXPECT_TRUE(ZoSubString("Abc"sv, U).equalsNoCase("aBC"));
    EXPECT_FALSE(ZoSubString("Abc"sv, U).equals("aBC"));
    // By plain byte values "a" (0x61) would sort after "A" (0x41). The result is negative because
    // case is ignored and the shorter text comes first.
    EXPECT_LT(ZoSubString("ab"sv, U).compare(ZoSubString("ABC"sv, U)), 0);
    EXPECT_EQ(ZoSubString("a\0b"sv, U).countChar('b'), 0u);  // counting stops at a NUL
    EXPECT_EQ(ZoSubString(""sv, U).hash(), 0u);
}

TEST(ZoStringTest, AssignAppendAndReplaceKeepATerminator)
{
    ZoString s(U);
    EXPECT_STREQ(s.c_str(), "");
    ASSERT_EQ(s.assign("abc", U), 0);
    ASSERT_EQ(s.append("def"), 0);
    ASSERT_EQ(s.appendChar('!'), 0);
    ASSERT_EQ(s.appendUnsigned(4294967295u), 0);
    EXPECT_STREQ(s.c_str(), "abcdef!4294967295");
    ASSERT_EQ(s.append(s.view()), 0);  // a text from the string's own buffer
    EXPECT_EQ(s.view(), "abcdef!4294967295abcdef!4294967295");
    // Source and destination overlap here: the three bytes at offset 3 move to the front of the
    // same buffer, so they must not be overwritten or freed before they are copied.
    ASSERT_EQ(s.assign(s.view().substr(3, 3), U), 0);
    EXPECT_STREQ(s.c_str(), "def");
    ASSERT_EQ(s.replace(1, 1, "EEE"), 0);
    EXPECT_STREQ(s.c_str(), "dEEEf");
    ASSERT_EQ(s.replace(0, 4, ""), 0);
    EXPECT_STREQ(s.c_str(), "f");
    // A replace of length 0 at the end inserts. The inserted text is the string itself, so "f"
    // becomes "ff".
    ASSERT_EQ(s.replace(1, 0, s.view()), 0);
    EXPECT_STREQ(s.c_str(), "ff");
    ZoString t;
    ASSERT_EQ(t.assign("ff", U), 0);
    EXPECT_TRUE(s.equals(t));
    EXPECT_TRUE(s.equals("ff"));
}

// The tail is longer than 65535 bytes and ends in "z", so a length held in 16 bits or a move that
// stops short shows up. One replace shifts the tail right by two bytes, the next shifts it left by
// three.
TEST(ZoStringTest, ReplaceKeepsEveryByteBeyond64K)
{
    ZoString s(U);
    std::string tail(70000, 'x');
    tail[69999] = 'z';
    ASSERT_EQ(s.assign("ab" + tail, U), 0);
    ASSERT_EQ(s.replace(0, 2, "ABCD"), 0);
    EXPECT_EQ(s.view(), "ABCD" + tail);
    ASSERT_EQ(s.replace(0, 4, "a"), 0);
    EXPECT_EQ(s.view(), "a" + tail);
    // A replacement longer than 65535 bytes through a view.
    const std::string big(66000, 'y');
    // The view points into the buffer that the replace may move, so its position has to be worked
    // out before the string grows. Afterwards the view must not be used. The new length is 1 +
    // 66000 + 70000 - 3 = 135998.
    ZoSubString part(s.view().substr(1, 3), U);
    ASSERT_EQ(s.replace(part, big), 0);
    EXPECT_EQ(s.length(), 1 + big.size() + tail.size() - 3);
    EXPECT_EQ(s.view().substr(1, big.size()), big);
    EXPECT_EQ(s.view().back(), 'z');
}

TEST(ZoStringTest, ReplaceAllReplacesEachOriginalOccurrenceOnce)
{
    ZoString s(U);
    ASSERT_EQ(s.assign("a-b-c", U), 0);
    // The replacement contains the pattern. A search that went on inside the inserted text would
    // find new matches without end, so it must continue behind it.
    ASSERT_EQ(s.replaceAll("-", "--"), 0);
    EXPECT_STREQ(s.c_str(), "a--b--c");
    ASSERT_EQ(s.replaceAll("--", ""), 0);
    EXPECT_STREQ(s.c_str(), "abc");
    // A pattern that does not occur counts as success and leaves the text alone.
    ASSERT_EQ(s.replaceAll("x", "y"), 0);
    EXPECT_STREQ(s.c_str(), "abc");
    ASSERT_EQ(s.replaceAll(s.view().substr(1, 1), "bb"), 0);  // pattern from the own buffer
    EXPECT_STREQ(s.c_str(), "abbc");
}

TEST(ZoStringTest, QuoteUnquoteAndUnquoteInto)
{
    ZoString s(U);
    ASSERT_EQ(s.assign("it's", U), 0);
    ASSERT_EQ(s.quote('\''), 0);
    EXPECT_STREQ(s.c_str(), "'it''s'");
    ZoString body(U);
    ASSERT_EQ(body.assign("<", U), 0);
    // unquoteInto appends to its target, which is why the "<" stays in front, and it leaves the
    // quoted source as it was for the unquote below.
    ASSERT_EQ(s.unquoteInto(body), 0);
    EXPECT_STREQ(body.c_str(), "<it's");
    s.unquote();
    EXPECT_STREQ(s.c_str(), "it's");
    ASSERT_EQ(s.assign("'a''b' rest", U), 0);
    body.clear();
    // Reading stops at the closing quote, so " rest" is ignored; the doubled quote before it is
    // taken as one quote and does not end the literal.
    ASSERT_EQ(s.unquoteInto(body), 0);
    EXPECT_EQ(body.view(), "a'b");
    ASSERT_EQ(s.assign("x=", U), 0);
    // 0xF0 announces a four-byte character, but the quote after it is no continuation byte. It
    // must still be doubled, or it would end the literal early.
    ASSERT_EQ(s.appendQuoted("\xF0'", '\''), 0);
    EXPECT_EQ(s.view(), "x='\xF0'''");
}

TEST(ZoStringTest, AForeignBufferIsNeverGrown)
{
    DiagnosticsCapture diag;
    char buffer[8] = "abc";
    ZoString s;
    s.wrap(buffer, 3, sizeof buffer, U);
    EXPECT_FALSE(s.ownsBuffer());
    // Seven characters and the terminator fill the eight bytes exactly, so the next append has to
    // fail and leave the buffer unchanged.
    ASSERT_EQ(s.append("defg"), 0);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(s.reserve(100), 1);
    EXPECT_EQ(diag.lastId(), kMsgBufferNotOwned);
    EXPECT_EQ(s.append("h"), 1);
    EXPECT_EQ(s.capacity(), sizeof buffer);
    EXPECT_STREQ(buffer, "abcdefg");
    // A replacement that shortens the text needs no new memory and therefore works in a foreign
    // buffer.
    ASSERT_EQ(s.replaceAll("cd", "C"), 0);
    EXPECT_STREQ(buffer, "abCefg");
}

TEST(ZoStringTest, OutOfMemoryLeavesTheStringAsItWas)
{
    // The tail is long enough for the append to need an allocation of its own; the last
    // expectation of this test depends on that.
    const std::string tail(100, 'x');
    bool appendFailed = false;
    forEachAllocationFailure([&](ZoFaultRun& run) {
        DiagnosticsCapture diag;
        ZoString s(U);
        const int assigned = s.assign("abc", U);
        // The append is tried only after a successful assign, so a failed append can be checked
        // against the known content "abc".
        const int appended = assigned == 0 ? s.append(tail) : 1;
        run.stop();
        run.expectSuccessOr(assigned == 0 && appended == 0, diag.list());
        if (assigned == 0) {
            // Remembers whether a run got past the assign and failed in the append. Without such a
            // run the check for unchanged content would never have been put to the test.
            appendFailed = appendFailed || appended != 0;
            EXPECT_EQ(s.view(), appended == 0 ? "abc" + tail : "abc");
        }
    });
    EXPECT_TRUE(appendFailed) << "some run failed the append alone";
}

TEST(ZoReplaceStringTest, WritesInFrontOfTheInputGrowNothingTheInputNeeds)
{
    ZoString target(U);
    ASSERT_EQ(target.assign("0123456789", U), 0);
    {
        // There is no call to finish: the end of the block destroys the cursor, and that joins
        // output and unread input in the target before it is checked.
        ZoReplaceString cursor(target);
        const std::string_view unread = cursor.view();
        ASSERT_EQ(cursor.writeBytes(std::string(600, 'w')), 0);
        EXPECT_EQ(cursor.outputOffset(), 600u);
        EXPECT_EQ(cursor.view(), unread);  // views into the unread input stay valid
        EXPECT_EQ(unread, "0123456789");
    }
    EXPECT_EQ(target.view(), std::string(600, 'w') + "0123456789");
}

TEST(ZoReplaceStringTest, EditingOperations)
{
    ZoString target(U);
    ASSERT_EQ(target.assign("SELECT {fn UCASE(name)} FROM t", U), 0);
    ZoReplaceString cursor(target);
    // Seven bytes, "SELECT ", pass to the output, then the four bytes "{fn " are dropped, so the
    // unread input starts at "UCASE".
    ASSERT_EQ(cursor.passThrough(7), 0);
    cursor.skip(4);
    EXPECT_EQ(cursor.view().substr(0, 5), "UCASE");
    ASSERT_EQ(cursor.writeBytes(cursor.view().substr(6, 4)), 0);  // bytes from the unread input
    ASSERT_EQ(cursor.removeUnread(5, 5), 0);  // "(name" out of the middle
    EXPECT_EQ(cursor.view().substr(0, 7), "UCASE)}");
    // The seven bytes "UCASE)}" go, and the blank in front of FROM becomes the next unread byte,
    // which replaceByte turns into "_" in the output.
    cursor.skip(7);
    ASSERT_EQ(cursor.replaceByte('_'), 0);
    ASSERT_EQ(cursor.writeQuoted("it's", '\''), 0);
    EXPECT_EQ(cursor.output(), "SELECT name_'it''s'");
    // Rewinding keeps the 11 bytes "SELECT name" as output and gives the rest back to the unread
    // input, where it can be passed through or edited again.
    ASSERT_EQ(cursor.rewindTo(11), 0);
    EXPECT_EQ(cursor.view(), "_'it''s'FROM t");
    ASSERT_EQ(cursor.passThrough(1), 0);
    ASSERT_EQ(cursor.finish(), 0);
    EXPECT_STREQ(target.c_str(), "SELECT name_'it''s'FROM t");
    EXPECT_EQ(cursor.finish(), 0);  // a second finish changes nothing
    EXPECT_STREQ(target.c_str(), "SELECT name_'it''s'FROM t");
}

TEST(ZoReplaceStringTest, OffsetsDropTheGapAndIdleCursorsChangeNothing)
{
    ZoString target(U);
    ASSERT_EQ(target.assign("a WHERE CURRENT OF c1 ORDER", U), 0);
    {
        // Output ends at 8, behind "a WHERE ", and input starts at 21, behind "CURRENT OF c1". The
        // 13 bytes between belong to neither side and vanish when the cursor finishes.
        ZoReplaceString cursor(target, 8, 21);
        EXPECT_EQ(cursor.outputOffset(), 8u);
        ASSERT_EQ(cursor.writeBytes("(x = ?)"), 0);
    }
    EXPECT_STREQ(target.c_str(), "a WHERE (x = ?) ORDER");
    {
        ZoReplaceString idle(U);
    }
    EXPECT_STREQ(target.c_str(), "a WHERE (x = ?) ORDER");
}

TEST(ZoReplaceStringTest, AForeignTargetTakesNoMoreThanItHolds)
{
    DiagnosticsCapture diag;
    char buffer[12] = "abcdef";
    ZoString target;
    target.wrap(buffer, 6, sizeof buffer, U);
    ZoReplaceString cursor(target);
    // Five new and six unread bytes plus the terminator fill the 12 bytes. The next write is
    // refused as a whole, and finishing still gives a complete text.
    ASSERT_EQ(cursor.writeBytes("12345"), 0);
    EXPECT_EQ(cursor.writeBytes("67"), 1);
    EXPECT_EQ(diag.lastId(), kMsgBufferNotOwned);
    ASSERT_EQ(cursor.finish(), 0);
    EXPECT_STREQ(buffer, "12345abcdef");
}

TEST(ZoParamStringTest, FillsEveryCopyOfTheNumberMarker)
{
    ZoParamString s(U);
    ASSERT_EQ(s.setTemplate("%d1 of %d2 (%d1)", U), 0);
    // Calls count the markers: the first fills both copies of %d1, the second fills %d2. A new
    // template starts again at 1, and "%dx12" is no marker because no digit follows "%d".
    ASSERT_EQ(s.substituteUnsigned(3), 0);
    ASSERT_EQ(s.substituteUnsigned(10), 0);
    EXPECT_STREQ(s.c_str(), "3 of 10 (3)");
    ASSERT_EQ(s.setTemplate("%dx12 %d1", U), 0);
    ASSERT_EQ(s.substituteUnsigned(1), 0);
    EXPECT_STREQ(s.c_str(), "%dx12 1");
    EXPECT_FALSE(s.failed());
}
}  // namespace
