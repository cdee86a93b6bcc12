// Text re-encoding: CJK and emoji text between UTF-16, UTF-8 and GB18030 both ways, ISO-8859-1
// under each substitution policy, allocated outputs sized for the target's widest character,
// cuts into an application's buffer on whole characters with a terminator and the whole length,
// byte-swapped UTF-16, and the per-value path that allocates nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/ucnvconv.h"
#include "foundation/ucnvmib.h"
#include "foundation/zomemory.h"
#include "framework/basereencode.h"
#include "resources/tzmessageids.h"
#include "support/diagnostics_capture.h"

namespace {
// The kinds of a side: wide text (VK_WCHAR) or narrow text (VK_CHAR).
constexpr bool kWide = true;
constexpr bool kNarrow = false;

const std::u16string kMixed = u"\u4e2d\u6587\u5b57 \U0001F600 \u00e9";
const std::string kMixedUtf8 = "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97 \xf0\x9f\x98\x80 \xc3\xa9";
const std::string kMixedGb18030 = "\xd6\xd0\xce\xc4\xd7\xd6 \x94\x39\xfc\x36 \xa8\xa6";

std::string bytesOf(std::u16string_view text) { return {reinterpret_cast<const char*>(text.data()), 2 * text.size()}; }
std::string bytesOf(const ReencodeBuffer& out, std::size_t n) { return {static_cast<const char*>(out.data), n}; }

struct Reencoding : ::testing::Test {
    DiagnosticsCapture diagnostics;
    CharConverterSet set;
    void SetUp() override { ASSERT_EQ(set.initCaches(31), 0); }

    // Application text to the internal side, or the way back, as the engine and the Unicode twins
    // ask for it.
    static ReencodeSides sides(ZoTextEncoding internal, bool source, bool target, bool toInternal)
    {
        ReencodeSides s;
        s.encoding.internal = internal;
        s.encoding.application = ZoTextEncoding::Utf16;
        s.sourceWide = source;
        s.targetWide = target;
        s.toInternal = toInternal;
        return s;
    }
};
}  // namespace

TEST_F(Reencoding, CjkAndEmojiRoundTripBetweenUtf16Utf8AndGb18030)
{
    struct Case {
        const char* name;
        ZoTextEncoding internal;
        std::int32_t codePage;
        const std::string& narrow;
    };
    const Case cases[] = {
        {"UTF-8 inside", ZoTextEncoding::Utf8, kMibUtf8, kMixedUtf8},
        {"GB18030 inside", ZoTextEncoding::Ansi, kMibGb18030, kMixedGb18030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The application's UTF-16 made internal text, into a buffer the re-encoder sizes.
        ReencodeBuffer narrow;
        ASSERT_EQ(
            reencodeText(sides(c.internal, kWide, kNarrow, true), kMixed.data(), SQL_NTS, 0, narrow, set, c.codePage),
            0);
        EXPECT_EQ(bytesOf(narrow, narrow.length), c.narrow);
        EXPECT_EQ(static_cast<const char*>(narrow.data)[narrow.length], '\0');

        // And back into an application's wide buffer that fits exactly.
        std::vector<char16_t> wide(kMixed.size() + 1, u'\xEEEE');
        ReencodeBuffer out{wide.data(), 2 * wide.size()};
        ASSERT_EQ(reencodeTextOut(sides(c.internal, kNarrow, kWide, false), c.narrow.data(),
                                  static_cast<SQLLEN>(c.narrow.size()), out, set, c.codePage),
                  0);
        EXPECT_EQ(out.length, 2 * kMixed.size());
        EXPECT_EQ(std::u16string(wide.data()), kMixed);
        EXPECT_FALSE(out.cut);
    }
    // UTF-8 inside, a GB18030 application narrow side: no UTF-16 on either side.
    ReencodeBuffer legacy;
    ASSERT_EQ(reencodeText(sides(ZoTextEncoding::Utf8, kNarrow, kNarrow, false), kMixedUtf8.data(), SQL_NTS, 0, legacy,
                           set, kMibGb18030),
              0);
    EXPECT_EQ(bytesOf(legacy, legacy.length), kMixedGb18030);
    EXPECT_EQ(diagnostics.count(), 0u);
}

TEST_F(Reencoding, AllocatedOutputHoldsTheWidestCharactersOfTheTarget)
{
    // Three CJK units take nine bytes of UTF-8 and twelve of GB18030's four-byte range: two
    // bytes per unit, and even that plus a terminator, would cut them.
    const std::u16string cjk = u"\u4e2d\u6587\u5b57";
    const std::u16string rare = u"\u0080\u0081\u0082";  // four bytes each in GB18030
    ReencodeBuffer utf8, gb;
    ASSERT_EQ(reencodeText(sides(ZoTextEncoding::Utf8, kWide, kNarrow, true), cjk.data(), 6, 0, utf8, set, kMibUtf8),
              0);
    EXPECT_EQ(bytesOf(utf8, utf8.length), "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97");
    ASSERT_EQ(reencodeText(sides(ZoTextEncoding::Ansi, kWide, kNarrow, true), rare.data(), 6, 0, gb, set, kMibGb18030),
              0);
    EXPECT_EQ(gb.length, 12u);
    EXPECT_EQ(diagnostics.count(), 0u);
}

TEST_F(Reencoding, Latin1FollowsTheSubstitutionPolicy)
{
    const std::u16string text = u"Caf\u00e9 \u4e2d!";
    struct Case {
        int policy;
        int result;
        std::vector<std::string> states;
    };
    const Case cases[] = {
        {CharConverterSet::kSubstituteSilently, 0, {}},
        {CharConverterSet::kSubstituteAndWarn, 0, {"01000"}},
        {CharConverterSet::kFail, 1, {"HY000!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        set.setPolicy(c.policy);
        diagnostics.list().clear();
        char buffer[16];
        ReencodeBuffer out{buffer, sizeof buffer};
        EXPECT_EQ(reencodeTextOut(sides(ZoTextEncoding::Utf16, kWide, kNarrow, false), text.data(),
                                  static_cast<SQLLEN>(2 * text.size()), out, set, kMibLatin1),
                  c.result);
        EXPECT_EQ(diagnosticStates(diagnostics.list()), c.states);
        if (c.result == 0) {
            // Latin-1 keeps the accent; the ideograph becomes the code page's substitute.
            EXPECT_EQ(std::string(buffer, 5), "Caf\xe9 ");
            EXPECT_EQ(out.length, 7u);
            EXPECT_EQ(buffer[7], '\0');
        }
    }
    // Into the internal side the same policy holds.
    set.setPolicy(CharConverterSet::kFail);
    diagnostics.list().clear();
    ReencodeBuffer internal;
    EXPECT_EQ(reencodeText(sides(ZoTextEncoding::Ansi, kWide, kNarrow, true), text.data(), SQL_NTS, 0, internal, set,
                           kMibLatin1),
              1);
    EXPECT_EQ(diagnosticStates(diagnostics.list()), std::vector<std::string>{"HY000!"});
}

TEST_F(Reencoding, OutputCutsEndOnWholeCharactersAreTerminatedAndGiveTheWholeLength)
{
    const std::string ten = "0123456789";
    const std::string japanese = "\xe6\x97\xa5\xe6\x9c\xac";  // two three-byte characters
    const std::string emoji = "a\xf0\x9f\x98\x80";  // "a" and a surrogate pair
    struct Case {
        const char* name;
        ZoTextEncoding internal;
        std::int32_t codePage;
        bool source, target;  // wide
        std::string text;  // bytes of the source
        std::size_t capacity;
        std::string written;  // the buffer up to and with its terminator
        std::size_t length;
        std::uint32_t warning;  // 0: none
    };
    const Case cases[] = {
        {"copy that fits", ZoTextEncoding::Utf8, kMibUtf8, kNarrow, kNarrow, ten, 11, ten + '\0', 10, 0},
        {"copy one byte short", ZoTextEncoding::Utf8, kMibUtf8, kNarrow, kNarrow, ten, 10,
         "012345678" + std::string(1, '\0'), 10, kMsgTextTruncated},
        {"copy keeps UTF-8 whole", ZoTextEncoding::Utf8, kMibUtf8, kNarrow, kNarrow, japanese, 6,
         "\xe6\x97\xa5" + std::string(1, '\0'), 6, kMsgTextTruncated},
        {"pair kept whole in UTF-16", ZoTextEncoding::Utf8, kMibUtf8, kNarrow, kWide, emoji, 6,
         bytesOf(u"a") + std::string(2, '\0'), 6, kMsgConversionTruncated},
        {"UTF-16 into GB18030", ZoTextEncoding::Utf16, kMibGb18030, kWide, kNarrow, bytesOf(u"\u4e2d\u6587"), 4,
         "\xd6\xd0" + std::string(1, '\0'), 4, kMsgConversionTruncated},
        {"no room but the terminator", ZoTextEncoding::Utf8, kMibUtf8, kNarrow, kWide, japanese, 2,
         std::string(2, '\0'), 4, kMsgConversionTruncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        diagnostics.list().clear();
        std::vector<char> buffer(c.capacity, '\xEE');
        ReencodeBuffer out{buffer.data(), buffer.size()};
        ASSERT_EQ(reencodeTextOut(sides(c.internal, c.source, c.target, false), c.text.data(),
                                  static_cast<SQLLEN>(c.text.size()), out, set, c.codePage),
                  0);
        EXPECT_EQ(std::string(buffer.data(), c.written.size()), c.written);
        EXPECT_EQ(out.length, c.length);
        EXPECT_EQ(out.cut, c.warning != 0);
        EXPECT_EQ(diagnostics.lastId(), c.warning);
        EXPECT_LE(diagnostics.count(), 1u);
    }
    // A call without a buffer learns the length and cuts nothing.
    diagnostics.list().clear();
    for (bool target : {false, true}) {
        ReencodeBuffer query;
        ASSERT_EQ(reencodeTextOut(sides(ZoTextEncoding::Utf8, kNarrow, target, false), japanese.data(), SQL_NTS, query,
                                  set, kMibUtf8),
                  0);
        EXPECT_EQ(query.length, target ? 4u : 6u);
    }
    EXPECT_EQ(diagnostics.count(), 0u);
}

TEST_F(Reencoding, SwappedUtf16AndOffsetsAndLengthsInUnits)
{
    // The source in the other byte order, from its third unit on.
    std::u16string swapped;
    for (char16_t unit : u"xy\u00e9\u4e2d")
        swapped.push_back(static_cast<char16_t>((unit >> 8) | (unit << 8)));
    ReencodeSides s = sides(ZoTextEncoding::Utf8, kWide, kNarrow, true);
    s.swap = true;
    ReencodeBuffer narrow;
    ASSERT_EQ(reencodeText(s, swapped.data(), SQL_NTS, 4, narrow, set, kMibUtf8), 0);
    EXPECT_EQ(bytesOf(narrow, narrow.length), "\xc3\xa9\xe4\xb8\xad");

    // Wide to wide is a copy, swapped on the way and counted in units.
    s.encoding.internal = ZoTextEncoding::Utf16;
    s.countUnits = true;
    char16_t wide[8] = {};
    ReencodeBuffer out{wide, sizeof wide};
    ASSERT_EQ(reencodeTextOut(s, swapped.data(), 8, out, set, kMibUtf8), 0);
    EXPECT_EQ(std::u16string(wide), u"xy\u00e9\u4e2d");
    EXPECT_EQ(out.length, 4u);
    EXPECT_EQ(diagnostics.count(), 0u);
}

TEST_F(Reencoding, WideTextNeedsAWideKindOnOneSide)
{
    // UTF-8 application text said to be wide, made UTF-16 internal text said to be narrow.
    ReencodeSides s = sides(ZoTextEncoding::Utf16, kWide, kNarrow, true);
    s.encoding.application = ZoTextEncoding::Utf8;
    ReencodeBuffer out;
    EXPECT_EQ(reencodeText(s, "abc", 3, 0, out, set, kMibUtf8), 1);
    EXPECT_EQ(diagnosticStates(diagnostics.list()), std::vector<std::string>{"07006!"});
}

TEST_F(Reencoding, TextThatFitsAllocatesNothing)
{
    const std::string latin = "Stra\xc3\x9f"
                              "e 12";
    // Open the converters once; from then on every allocation of ours fails.
    char16_t wide[32];
    char narrow[32];
    ReencodeBuffer warm{wide, sizeof wide};
    ASSERT_EQ(
        reencodeTextOut(sides(ZoTextEncoding::Utf8, kNarrow, kWide, false), latin.data(), SQL_NTS, warm, set, kMibUtf8),
        0);
    ASSERT_EQ(
        reencodeTextOut(sides(ZoTextEncoding::Ansi, kNarrow, kWide, false), "abc\xe9", SQL_NTS, warm, set, kMibLatin1),
        0);
    zo_fault::failAllocation(1, true);
    ReencodeBuffer toWide{wide, sizeof wide};
    ReencodeBuffer toNarrow{narrow, sizeof narrow};
    const int a = reencodeTextOut(sides(ZoTextEncoding::Utf8, kNarrow, kWide, false), latin.data(), SQL_NTS, toWide,
                                  set, kMibUtf8);
    const int b = reencodeTextOut(sides(ZoTextEncoding::Utf16, kWide, kNarrow, false), u"abc\u00e9", SQL_NTS, toNarrow,
                                  set, kMibLatin1);
    const int c = reencodeTextOut(sides(ZoTextEncoding::Utf8, kNarrow, kNarrow, false), latin.data(), SQL_NTS, toNarrow,
                                  set, kMibUtf8);
    const std::uint64_t failed = zo_fault::injectedCount();
    zo_fault::stop();
    EXPECT_EQ(a + b + c, 0);
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(std::string(narrow), latin);
    EXPECT_EQ(diagnostics.count(), 0u);
}
