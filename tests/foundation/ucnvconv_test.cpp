// Code-page conversion: round trips through UTF-8, UTF-16 and four code pages, the substitution
// policies in both directions, truncation on whole characters, converters ICU lacks, and the
// MIB tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <unicode/ucnv.h>

#include "foundation/ucnvconv.h"
#include "foundation/ucnvmib.h"
#include "foundation/ucnvtext.h"
#include "foundation/zoerror.h"
#include "foundation/zotextconv.h"
#include "resources/tzmessageids.h"

namespace {
// Expected UTF-8 is made with utf16ToNarrow rather than with the set under test, so a round trip
// is not checked against its own output. It also turns UTF-16 message texts into something
// EXPECT_EQ can print.
std::string utf8(std::u16string_view text)
{
    std::string out;
    utf16ToNarrow(text, ZoTextEncoding::Utf8, out);
    return out;
}

// What the tests compare of a posted record. The defaulted equality lets whole vectors be
// compared, so a surplus, lacking or misplaced record fails a test as surely as a wrong one.
struct Posted {
    std::uint32_t id;
    std::string state;
    bool warning;
    bool operator==(const Posted&) const = default;
};

// The conversion calls are given no error list; what they post arrives in `list` through `scope`.
// The scope holds the list's address, so `list` must stay declared before it: members are
// destroyed in reverse order and the scope has to end first. GoogleTest builds a new fixture for
// each test, so a policy or fallback set in one does not reach the next.
struct Conversions : ::testing::Test {
    ZoErrorList list;
    ZoErrorListScope scope{&list};
    CharConverterSet set;
    // The assertion sits in SetUp because a fatal failure there keeps the test body from running
    // on a set without its caches.
    void SetUp() override { ASSERT_EQ(set.initCaches(31), 0); }

    // Drains the list: each call answers what was posted since the previous one. The state is
    // copied into a std::string so that the result does not depend on records that clear() drops.
    // Some tests call it just to discard what they provoked.
    std::vector<Posted> posted()
    {
        std::vector<Posted> all;
        for (std::size_t i = 0; i < list.size(); ++i) {
            ZoError* e = list.at(i);
            all.push_back({e->messageId(), std::string(e->effectiveSqlState()), e->isWarning()});
        }
        list.clear();
        return all;
    }
};

// Truncation and substitution are warnings, and the calls that post them still return 0. The two
// errors below come with a return value of 1 from the set's conversion and lookup calls.
const Posted kTruncated{kMsgConversionTruncated, "01004", true};
const Posted kSubstituted{kMsgConversionSubstituted, "01000", true};
const Posted kFailed{kMsgConversionFailed, "HY000", false};
const Posted kNoConverter{kMsgNoConverter, "HY000", false};
}  // namespace

TEST_F(Conversions, RoundTripsThroughUtf8AndUtf16)
{
    struct Case {
        std::int32_t mib;
        const char16_t* text;
        std::string bytes;  // the text in the code page, where a fixed check is wanted
    };
    // An empty `bytes` skips the fixed comparison, so the GB18030 row is checked by its round
    // trips alone. The Latin-1 literal is split before "end" because a hex escape takes in every
    // hex digit that follows, and the "e" would become part of \xa0.
    const Case cases[] = {
        {kMibWindows1252, u"Caf\u00e9 \u20ac \u201cquoted\u201d", "Caf\xe9 \x80 \x93quoted\x94"},
        {kMibWindows31J, u"\u65e5\u672c\u8a9e and \uff71\uff72 text", "\x93\xfa\x96\x7b\x8c\xea and \xb1\xb2 text"},
        {kMibGb18030, u"\u4e2d\u6587 \U0001F600 \u00e9 plain", ""},
        {kMibLatin1, u"Caf\u00e9 \u00ff\u00a0end",
         "Caf\xe9 \xff\xa0"
         "end"},
        {kMibUtf8, u"\u00e9\u65e5\U0001F600", "\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mib);
        const std::u16string wide = c.text;
        const std::string source = utf8(wide);

        // The bytes made here feed the later steps, so a failure at this point ends the test.
        // `written` leaves out the terminator, which is why it can serve directly as the string
        // length.
        char page[256] = {};
        ZoConversionCounts counts;
        ASSERT_EQ(set.utf8ToCodePage(c.mib, source.data(), source.size(), page, sizeof page, &counts), 0);
        std::string bytes(page, counts.written);
        EXPECT_EQ(counts.consumed, source.size());
        if (!c.bytes.empty()) {
            EXPECT_EQ(bytes, c.bytes);
        }

        // The capacity of a UTF-16 output is given in units, 128 here, not in bytes.
        char16_t units[128] = {};
        ASSERT_EQ(set.codePageToUtf16(c.mib, bytes.data(), bytes.size(), units, 128, false, &counts), 0);
        EXPECT_EQ(std::u16string(units, counts.written), wide);
        EXPECT_EQ(units[counts.written], u'\0');

        // Starting from UTF-16 must give the same bytes as starting from UTF-8 did above.
        char again[256] = {};
        ASSERT_EQ(set.utf16ToCodePage(c.mib, wide.data(), wide.size(), false, again, sizeof again, &counts), 0);
        EXPECT_EQ(std::string(again, counts.written), bytes);
        EXPECT_EQ(counts.consumed, wide.size());

        char back[256] = {};
        ASSERT_EQ(set.codePageToUtf8(c.mib, bytes.data(), bytes.size(), back, sizeof back, &counts), 0);
        EXPECT_EQ(std::string(back, counts.written), source);
        // Naming UTF-8 as the target code page must agree with the dedicated codePageToUtf8 call.
        ASSERT_EQ(set.codePageToCodePage(c.mib, kMibUtf8, bytes.data(), bytes.size(), back, sizeof back, &counts), 0);
        EXPECT_EQ(std::string(back, counts.written), source);

        std::u16string whole;
        ASSERT_EQ(set.toUtf16(c.mib, bytes, whole), 0);
        EXPECT_EQ(whole, wide);
        EXPECT_TRUE(posted().empty());
    }
}

TEST_F(Conversions, ByteSwappedUtf16OnBothSides)
{
    // The swap works in place, with one pointer as source and target. The units 0041 00E9 65E5
    // become 4100 E900 E565.
    std::u16string swapped = u"A\u00e9\u65e5";
    swapUtf16Bytes(swapped.data(), swapped.data(), swapped.size());
    char page[16] = {};
    ZoConversionCounts counts;
    ASSERT_EQ(set.utf16ToCodePage(kMibUtf8, swapped.data(), swapped.size(), true, page, sizeof page, &counts), 0);
    EXPECT_EQ(std::string(page, counts.written), "A\xc3\xa9\xe6\x97\xa5");
    char16_t units[8] = {};
    // Here the flag asks for swapped output, whereas in the call above it described the input. The
    // result must therefore equal the swapped text, not the readable one.
    ASSERT_EQ(set.codePageToUtf16(kMibUtf8, page, counts.written, units, 8, true, &counts), 0);
    EXPECT_EQ(std::u16string(units, counts.written), swapped);
}

TEST_F(Conversions, SubstitutionPoliciesInBothDirections)
{
    // `substitutedLength` counts bytes when converting from UTF-16 and UTF-16 units otherwise. For
    // é to cp932 it is 4: "a", a two-byte substitute and "b". For the lone surrogate to GB18030 it
    // is 6, as the substitute takes four bytes.
    struct Case {
        const char* what;
        std::int32_t mib;
        bool fromUtf16;
        std::u16string wide;  // input when fromUtf16
        std::string bytes;  // input otherwise
        std::size_t substitutedLength;
    };
    const Case cases[] = {
        {"kanji to windows-1252", kMibWindows1252, true, u"a\u65e5b", "", 3},
        {"euro sign to ISO-8859-1", kMibLatin1, true, u"a\u20acb", "", 3},
        {"e acute to cp932", kMibWindows31J, true, u"a\u00e9b", "", 4},
        {"lone surrogate to GB18030", kMibGb18030, true,
         std::u16string(u"a\xd800"
                        "b",
                        3),
         "", 6},
        {"lone surrogate to UTF-8", kMibUtf8, true,
         std::u16string(u"a\xdc00"
                        "b",
                        3),
         "", 5},
        {"unassigned cp932 bytes", kMibWindows31J, false, u"",
         "a\x85\x40"
         "b",
         3},
        {"invalid UTF-8", kMibUtf8, false, u"",
         "a\xff"
         "b",
         3},
        {"truncated GB18030", kMibGb18030, false, u"", "ab\x81", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Policy 0 substitutes silently, 1 fails with an error record, and 2 substitutes and posts
        // a warning while still returning 0. The policy stays in the set until it is changed, so
        // it is set anew for each round.
        for (int policy : {0, 1, 2}) {
            SCOPED_TRACE(policy);
            set.setPolicy(policy);
            int rc = 0;
            ZoConversionCounts counts;
            if (c.fromUtf16) {
                char out[32] = {};
                rc = set.utf16ToCodePage(c.mib, c.wide.data(), c.wide.size(), false, out, sizeof out, &counts);
            } else {
                char16_t out[32] = {};
                rc = set.codePageToUtf16(c.mib, c.bytes.data(), c.bytes.size(), out, 32, false, &counts);
            }
            std::vector<Posted> expected;
            if (policy == 1)
                expected = {kFailed};
            else if (policy == 2)
                expected = {kSubstituted};
            EXPECT_EQ(rc, policy == 1 ? 1 : 0);
            EXPECT_EQ(posted(), expected);
            // A failed conversion promises no particular count here, so the length is compared
            // just for the two substituting policies.
            if (policy != 1) {
                EXPECT_EQ(counts.written, c.substitutedLength);
            }
        }
    }
}

TEST_F(Conversions, FallbackMappingsOnRequest)
{
    const std::u16string wide = u"\uff21";  // fullwidth A
    char out[4] = {};
    // With the failing policy on, the later success can't come from a substitute character: the
    // "A" has to be a fallback mapping. The error posted by the first attempt is discarded at the
    // end.
    set.setPolicy(CharConverterSet::kFail);
    EXPECT_EQ(set.utf16ToCodePage(kMibWindows1252, wide.data(), 1, false, out, sizeof out), 1);
    set.setFallback(true);
    ZoConversionCounts counts;
    ASSERT_EQ(set.utf16ToCodePage(kMibWindows1252, wide.data(), 1, false, out, sizeof out, &counts), 0);
    EXPECT_EQ(std::string(out, counts.written), "A");
    posted();
}

TEST_F(Conversions, TruncationEndsOnAWholeCharacter)
{
    // Already UTF-8: copied, cut before the character that does not fit, no terminator room.
    const std::string text = "ab\xc3\xa9";
    // The fill makes a written terminator, or an untouched byte, visible. With a capacity of 3,
    // "ab" fits but the two-byte é would need 4, so the copy stops at 2 and the spare byte takes
    // the terminator.
    char out[8];
    std::memset(out, 'x', sizeof out);
    ZoConversionCounts counts;
    ASSERT_EQ(set.codePageToUtf8(kMibUtf8, text.data(), text.size(), out, 3, &counts), 0);
    EXPECT_EQ(counts.written, 2u);
    EXPECT_EQ(out[2], '\0');
    EXPECT_EQ(posted(), std::vector<Posted>{kTruncated});

    // Double-byte characters are never split; the needed length counts the whole text.
    const std::u16string wide = u"a\u65e5\u672c";
    // The text needs 1 + 2 + 2 = 5 bytes. In 4, "a" and the first kanji take 3 and the second
    // would end at 5, so two units are consumed and the fourth byte holds the terminator.
    std::memset(out, 'x', sizeof out);
    ASSERT_EQ(set.utf16ToCodePage(kMibWindows31J, wide.data(), wide.size(), false, out, 4, &counts), 0);
    EXPECT_EQ(counts.written, 3u);
    EXPECT_EQ(counts.consumed, 2u);
    EXPECT_EQ(counts.needed, 5u);
    EXPECT_EQ(std::string(out, 4), std::string("a\x93\xfa\0", 4));
    EXPECT_EQ(posted(), std::vector<Posted>{kTruncated});

    // The terminated forms keep room for the terminator.
    ASSERT_EQ(set.utf16ToCodePageString(kMibWindows31J, wide.data(), wide.size(), false, out, 5, &counts), 0);
    EXPECT_EQ(counts.written, 3u);
    EXPECT_EQ(counts.needed, 5u);
    EXPECT_EQ(out[3], '\0');
    // The é grows to two bytes in UTF-8, so the text needs 5. Four are usable after the reserve,
    // and "caf" plus é does not fit.
    ASSERT_EQ(set.codePageToUtf8ByChar(kMibWindows1252, "caf\xe9", 4, out, 5, &counts), 0);
    EXPECT_EQ(std::string(out), "caf");
    EXPECT_EQ(counts.needed, 5u);
    char16_t units[3];
    ASSERT_EQ(set.codePageToUtf16String(kMibUtf8, "abc", 3, units, 3, false, &counts), 0);
    EXPECT_EQ(std::u16string(units), u"ab");
    EXPECT_EQ(counts.needed, 3u);
    EXPECT_EQ(posted(), (std::vector<Posted>{kTruncated, kTruncated, kTruncated}));

    // ASCII that fills the output: truncated, and no terminator.
    std::memset(out, 'x', sizeof out);
    // Unlike the terminated forms, this call may use the whole capacity. The "x" that survives in
    // the fourth byte shows that nothing is written past the given size.
    ASSERT_EQ(set.utf8ToCodePage(kMibWindows1252, "abcdef", 6, out, 3, &counts), 0);
    EXPECT_EQ(std::string(out, 4), "abcx");
    EXPECT_EQ(counts.needed, 6u);
    EXPECT_EQ(posted(), std::vector<Posted>{kTruncated});
}

TEST_F(Conversions, AsciiIsCopiedOnlyWhereTheCodePageKeepsIt)
{
    char out[16] = {};
    ZoConversionCounts counts;
    // EBCDIC puts "A" at C1 and the space at 40, so copying ASCII input unchanged would give wrong
    // bytes.
    ASSERT_EQ(set.utf8ToCodePage(2028, "AB 1", 4, out, sizeof out, &counts), 0);  // EBCDIC
    EXPECT_EQ(std::string(out, counts.written), "\xc1\xc2\x40\xf1");
    ASSERT_EQ(set.codePageToUtf8(2028, "\xc1\xc2\x40\xf1", 4, out, sizeof out, &counts), 0);
    EXPECT_EQ(std::string(out, counts.written), "AB 1");
    // ISO-2022-JP is stateful: ESC $ B switches to the kanji set and ESC ( B must switch back
    // before the "y".
    ASSERT_EQ(set.utf8ToCodePage(39, "x\xe6\x97\xa5y", 5, out, sizeof out, &counts), 0);  // ISO-2022-JP
    EXPECT_EQ(std::string(out, counts.written), "x\x1b$BF|\x1b(By");
    EXPECT_TRUE(posted().empty());
}

TEST_F(Conversions, LongTextThroughThePivot)
{
    std::u16string wide;
    for (int i = 0; i < 6000; ++i)
        wide += (i % 3) ? u'\u4e2d' : u'\u00e9';
    const std::string source = utf8(wide);
    // The source is 2000 two-byte and 4000 three-byte characters, 16000 bytes. GB18030 takes at
    // most four bytes a character, so twice the source length rules out truncation.
    std::vector<char> page(source.size() * 2);
    ZoConversionCounts counts;
    ASSERT_EQ(set.utf8ToCodePage(kMibGb18030, source.data(), source.size(), page.data(), page.size(), &counts), 0);
    std::u16string back;
    ASSERT_EQ(set.toUtf16(kMibGb18030, std::string_view(page.data(), counts.written), back), 0);
    EXPECT_EQ(back, wide);
    EXPECT_TRUE(posted().empty());
}

TEST_F(Conversions, MissingConvertersAndArguments)
{
    UConverter* converter = nullptr;
    EXPECT_EQ(set.converterByMib(2000000000, &converter), 1);  // a row ICU has no converter for
    EXPECT_EQ(set.converterByName("no-such-converter", &converter), 1);
    // Both records are read by index below, so the count is asserted first, and the texts are
    // compared before posted() empties the list.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(utf8(list.at(0)->text()), "No converter is available for the code page with number 2000000000");
    EXPECT_EQ(utf8(list.at(1)->text()), "No converter is available for the code page with number no-such-converter");
    EXPECT_EQ(posted(), (std::vector<Posted>{kNoConverter, kNoConverter}));
    EXPECT_EQ(set.maxCharSize(2000000001), 0);
    posted();

    // An ambiguous alias is no failure; a MIB without a row is the ANSI code page (UTF-8).
    EXPECT_EQ(set.converterByMib(kMibWindows1252, &converter), 0);
    EXPECT_EQ(set.maxCharSize(kMibWindows31J), 2);
    char out[8] = {};
    ZoConversionCounts counts;
    // C3 A9 is one character in UTF-8 but two in a single-byte code page, so a count of 1 shows
    // which one was used.
    ASSERT_EQ(set.codePageToUtf16(987654, "\xc3\xa9", 2, reinterpret_cast<char16_t*>(out), 4, false, &counts), 0);
    EXPECT_EQ(counts.written, 1u);
    EXPECT_TRUE(posted().empty());

    // An empty text converts to an empty, terminated one; a missing buffer fails.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(set.utf8ToCodePage(kMibWindows1252, "", 0, out, sizeof out, &counts), 0);
    EXPECT_EQ(out[0], '\0');
    // A null source is accepted when its length is 0, but not with the length 1 used below. The
    // terminated form also fails on a capacity of 0, where not even the terminator fits.
    EXPECT_EQ(set.utf8ToCodePage(kMibWindows1252, nullptr, 0, out, sizeof out, &counts), 0);
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(set.utf8ToCodePage(kMibWindows1252, "a", 1, nullptr, 8, &counts), 1);
    EXPECT_EQ(set.utf8ToCodePage(kMibWindows1252, nullptr, 1, out, sizeof out, &counts), 1);
    EXPECT_EQ(set.codePageToUtf8ByChar(kMibWindows1252, "a", 1, out, 0, &counts), 1);
    EXPECT_EQ(posted(), (std::vector<Posted>{kFailed, kFailed, kFailed}));
}

TEST_F(Conversions, RecordsAndWideTextFromAMib)
{
    // The caller owns the returned record and deletes it. It is not added to the list passed in:
    // the check further down finds nothing there but the missing converter's error.
    ZoError* record = createErrorWithMib(list, 7, "\x93\xfa", kMibWindows31J, true, 2, 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->text(), u"\u65e5");
    EXPECT_TRUE(record->isWarning());
    delete record;

    // Without a converter a record still comes back, with an empty text, and the lookup failure is
    // posted separately.
    record = createErrorWithMib(list, 7, "abc", 2000005038, false, 60, 0);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->text().empty());
    delete record;
    EXPECT_EQ(posted(), std::vector<Posted>{kNoConverter});

    UConverter* converter = nullptr;
    ASSERT_EQ(set.converterByMib(kMibWindows1252, &converter), 0);
    record = createErrorWithConverter(list, 8, "\x80 5", converter, false, 60, 0);
    EXPECT_EQ(record->text(), u"\u20ac 5");
    delete record;
    std::u16string wide;
    EXPECT_EQ(utf16FromMib(kMibLatin1, std::string(3000, '\xe9'), wide), 0);
    EXPECT_EQ(wide, std::u16string(3000, u'\u00e9'));
    EXPECT_TRUE(posted().empty());
}

TEST(MibTables, EveryRowOpensOrIsAKnownAbsentOne)
{
    // These rows must fail to open and all others must succeed, so the test also notices when ICU
    // gains one of these converters.
    const std::int32_t absent[] = {2000000000, 2000000001, 2000005038};
    for (const ZoMibConverterEntry& row : mibConverterTable()) {
        SCOPED_TRACE(row.name);
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(row.name, &status);
        bool known = std::find(std::begin(absent), std::end(absent), row.mib) != std::end(absent);
        EXPECT_EQ(U_SUCCESS(status), !known) << u_errorName(status);
        if (converter) {
            // The name leads back to a row of the same converter.
            std::int32_t mib = mibForConverterName(row.name);
            // The MIB found may differ from the row's own, since several rows can lead to one
            // converter. Hence ICU's canonical names are compared, not the numbers.
            ASSERT_NE(mib, kNoCodePage);
            UErrorCode again = U_ZERO_ERROR;
            UConverter* other = ucnv_open(converterNameForMib(mib), &again);
            EXPECT_STREQ(ucnv_getName(other, &again), ucnv_getName(converter, &status));
            ucnv_close(other);
            ucnv_close(converter);
        }
    }
    // Each MIB that the code-page tables hand out needs a row in the converter table. The braced
    // list requires both functions to return the same type.
    for (auto table : {legacyCodePageTable(), windowsCodePageTable()})
        for (const ZoCodePageMibEntry& row : table)
            EXPECT_NE(converterNameForMib(row.mib), nullptr) << row.codePage;
}

TEST(MibTables, Lookups)
{
    // A number without a row gives a null name, while the reverse lookups answer kNoCodePage.
    // Legacy and Windows code pages have separate tables, and names are also found through ICU
    // aliases such as "latin1".
    EXPECT_STREQ(converterNameForMib(kMibUtf8), "UTF-8");
    EXPECT_STREQ(converterNameForMib(2252), "windows-1252");
    EXPECT_EQ(converterNameForMib(0), nullptr);
    EXPECT_EQ(converterNameForMib(112), nullptr);  // ISO-8859-16: ICU has none
    EXPECT_EQ(mibForLegacyCodePage(1252), 2252);
    EXPECT_EQ(mibForLegacyCodePage(-1), kMibUtf16);
    EXPECT_EQ(mibForLegacyCodePage(932), 17);
    EXPECT_EQ(mibForLegacyCodePage(1250), kNoCodePage);  // not among the rows
    EXPECT_EQ(mibForWindowsCodePage(65001), kMibUtf8);
    EXPECT_EQ(mibForWindowsCodePage(874), 2000000038);
    EXPECT_EQ(mibForWindowsCodePage(20127), kMibAscii);
    EXPECT_EQ(mibForWindowsCodePage(1361), kNoCodePage);
    EXPECT_EQ(mibForConverterName("windows-1252"), 2252);
    EXPECT_EQ(mibForConverterName("UTF8"), kMibUtf8);
    EXPECT_EQ(mibForConverterName("latin1"), kMibLatin1);
    EXPECT_EQ(mibForConverterName("cp932"), 17);  // the lowest MIB of ICU's Shift_JIS converter
    EXPECT_EQ(mibForConverterName("no-such-converter"), kNoCodePage);
}

TEST_F(Conversions, OneCodePageOnBothSides)
{
    char out[16] = {};
    ZoConversionCounts counts;
    ASSERT_EQ(set.codePageToCodePage(kMibWindows31J, kMibWindows31J, "a\x93\xfa", 3, out, sizeof out, &counts), 0);
    EXPECT_EQ(std::string(out, counts.written), "a\x93\xfa");
    set.setPolicy(CharConverterSet::kFail);
    // Equal code pages on both sides do not turn the call into a blind copy: FF cannot occur in
    // UTF-8, and the failing policy still rejects it.
    EXPECT_EQ(set.utf8ToCodePage(kMibUtf8, "a\xff", 2, out, sizeof out, &counts), 1);
    EXPECT_EQ(posted(), std::vector<Posted>{kFailed});
}
