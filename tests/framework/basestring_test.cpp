// The text arguments. Every buffer and length target is a heap block of exactly the size the
// application declared, so under AddressSanitizer a byte written past it fails the test; the
// blocks start filled with 0xEE, so a byte written where the rules write none shows too.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/basestring.h"
#include "support/diagnostics_capture.h"

namespace {
// A block of exactly `size` bytes.
struct Block {
    // A size of 0 still yields a non-null pointer, so a zero-length buffer differs from no buffer
    // at all: text sent to the first is reported as cut, to the second it is not.
    explicit Block(std::size_t size) : size(size), bytes(new unsigned char[size])
    {
        std::memset(bytes.get(), 0xEE, size);
    }
    // Copies the whole block, the bytes nobody wrote included, so a comparison also covers what
    // should have stayed untouched.
    std::vector<unsigned char> contents() const { return {bytes.get(), bytes.get() + size}; }
    std::size_t size;
    std::unique_ptr<unsigned char[]> bytes;
};

std::vector<unsigned char> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }
// Takes the units in the machine's own byte order, two bytes each. The view's length decides, so a
// NUL written into the literal is part of the expected bytes.
std::vector<unsigned char> bytesOf(std::u16string_view text)
{
    std::vector<unsigned char> bytes(text.size() * 2);
    std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

// What a call left: the buffer, the length target and whether it posted the truncation warning.
struct Result {
    std::vector<unsigned char> buffer;
    SQLLEN length;
    // True only when the single diagnostic is 01004. Another state, or a second entry beside it,
    // reads as not warned.
    bool warned;
};

// The integer widths ODBC functions use for a length output: SQLSMALLINT, SQLINTEGER and SQLLEN.
enum class Target {
    Short,
    Integer,
    Len
};

// Makes one call against fresh heap blocks and copies out what it left, before the blocks are
// freed on return. The capture is set up first so that it is in place when `write` posts its
// warning.
template <class Length, class Write>
Result runWith(SQLLEN bufferLength, Write&& write)
{
    DiagnosticsCapture capture;
    // A negative length gets an empty block, but the negative number itself is still passed on
    // below, so any byte written for it lands outside the block.
    Block buffer(bufferLength > 0 ? static_cast<std::size_t>(bufferLength) : 0);
    // -99 is no length a test expects, so a target that was never written shows. On the heap, an
    // 8-byte store into a 2-byte target is caught as well.
    auto length = std::make_unique<Length>(-99);
    BaseOutString out(buffer.bytes.get(), bufferLength, length.get());
    write(out);
    return {buffer.contents(), static_cast<SQLLEN>(*length),
            diagnosticStates(capture.list()) == std::vector<std::string>{"01004"}};
}

// Turns the runtime choice into the template argument, so that one table of cases can run against
// each width.
template <class Write>
Result run(SQLLEN bufferLength, Target target, Write&& write)
{
    switch (target) {
    case Target::Short: return runWith<SQLSMALLINT>(bufferLength, write);
    case Target::Integer: return runWith<SQLINTEGER>(bufferLength, write);
    default: return runWith<SQLLEN>(bufferLength, write);
    }
}

// Pads the expected bytes with the fill value, standing for the tail the call must leave alone.
// `size` must not be below the length of `start`, or resize would cut the expectation.
std::vector<unsigned char> filled(std::vector<unsigned char> start, std::size_t size)
{
    start.resize(size, 0xEE);
    return start;
}
}  // namespace

TEST(OutString, NarrowTextIsCutAtCharactersAndTerminated)
{
    const std::string e = "\xC3\xA9";  // U+00E9 in UTF-8
    // `expect` covers the whole buffer. "a" and U+00E9 take three bytes and the terminator a
    // fourth. In a buffer of 3 there is room for two bytes of text, which would end between C3 and
    // A9, so the character is dropped whole: 'a', 0, and the third byte keeps its fill.
    const struct {
        std::string text;
        ZoTextEncoding encoding;
        SQLLEN bufferLength;
        std::vector<unsigned char> expect;
        bool cut;
    } cases[] = {
        {"abcdef", ZoTextEncoding::Utf8, 7, bytesOf(std::string_view("abcdef\0", 7)), false},
        {"abcdef", ZoTextEncoding::Utf8, 6, bytesOf(std::string_view("abcde\0", 6)), true},
        {"abcdef", ZoTextEncoding::Utf8, 1, {0}, true},
        {"abcdef", ZoTextEncoding::Utf8, 0, {}, true},
        {"", ZoTextEncoding::Utf8, 1, {0}, false},
        {"", ZoTextEncoding::Utf8, 0, {}, false},
        {"a" + e, ZoTextEncoding::Utf8, 3, filled({'a', 0}, 3), true},
        {"a" + e, ZoTextEncoding::Utf8, 4, bytesOf(std::string_view("a\xC3\xA9\0", 4)), false},
        {"abc", ZoTextEncoding::Utf8, -5, {}, true},
    };
    for (Target target : {Target::Short, Target::Integer, Target::Len}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.text << " in " << c.bufferLength << " target " << static_cast<int>(target));
            Result r = run(c.bufferLength, target, [&](BaseOutString& out) { out.setText(c.text, c.encoding); });
            EXPECT_EQ(r.buffer, c.expect);
            // The length is that of the full text and not of what fitted: 6 for "abcdef" even in a
            // buffer of 1. The application can size its next buffer from it.
            EXPECT_EQ(r.length, static_cast<SQLLEN>(c.text.size()));
            EXPECT_EQ(r.warned, c.cut);
        }
    }
    // No buffer: only the length, and no warning.
    auto length = std::make_unique<SQLSMALLINT>(-1);
    DiagnosticsCapture capture;
    BaseOutString(nullptr, 0, length.get()).setText("abc", ZoTextEncoding::Utf8);
    EXPECT_EQ(*length, 3);
    EXPECT_TRUE(capture.messageIds().empty());
}

TEST(OutString, WideTextKeepsWholeUnitsAndPairs)
{
    const std::u16string face = u"a\U0001F600";  // 'a' and a surrogate pair: three units
    // `bufferLength` counts units when `inUnits` is set and bytes otherwise. Five bytes hold two
    // whole units, so "ab" leaves 'a', the terminator and one untouched byte. Six bytes hold three
    // units, one of them the terminator; the two left would take 'a' and half of the surrogate
    // pair, so only 'a' is kept.
    const struct {
        std::u16string text;
        SQLLEN bufferLength;
        bool inUnits;
        std::vector<unsigned char> expect;
        bool cut;
    } cases[] = {
        {u"ab", 6, false, bytesOf(std::u16string_view(u"ab\0", 3)), false},
        {u"ab", 5, false, filled(bytesOf(std::u16string_view(u"a\0", 2)), 5), true},
        {u"ab", 4, false, bytesOf(std::u16string_view(u"a\0", 2)), true},
        {u"ab", 1, false, {0}, true},
        {u"ab", 0, false, {}, true},
        {face, 8, false, bytesOf(std::u16string_view(u"a\U0001F600\0", 4)), false},
        {face, 7, false, filled(bytesOf(std::u16string_view(u"a\0", 2)), 7), true},
        {face, 6, false, filled(bytesOf(std::u16string_view(u"a\0", 2)), 6), true},
        {u"ab", 3, true, bytesOf(std::u16string_view(u"ab\0", 3)), false},
        {face, 3, true, filled(bytesOf(std::u16string_view(u"a\0", 2)), 6), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.size() << " units in " << c.bufferLength
                                        << (c.inUnits ? " units" : " bytes"));
        // A unit count asks for a block of twice as many bytes.
        const SQLLEN blockBytes = c.inUnits ? 2 * c.bufferLength : c.bufferLength;
        DiagnosticsCapture capture;
        Block buffer(static_cast<std::size_t>(blockBytes));
        auto length = std::make_unique<SQLINTEGER>(-99);
        BaseOutString(buffer.bytes.get(), c.bufferLength, length.get()).setTextW(c.text, c.inUnits);
        EXPECT_EQ(buffer.contents(), c.expect);
        // The length is reported in the measure the caller used: "ab" gives 4 in bytes and 2 in
        // units.
        EXPECT_EQ(*length, static_cast<SQLINTEGER>(c.inUnits ? c.text.size() : 2 * c.text.size()));
        EXPECT_EQ(!capture.messageIds().empty(), c.cut);
    }
}

TEST(OutString, ValuesBytesSwappedUnitsAndIndicators)
{
    // Bytes without a terminator fill the buffer exactly.
    Result r = run(3, Target::Len, [](BaseOutString& out) { out.setBytes("\x01\x02\x03\x04", 4); });
    EXPECT_EQ(r.buffer, (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_EQ(r.length, 4);
    EXPECT_TRUE(r.warned);
    // The same four bytes in a buffer of exactly four: with no terminator to make room for,
    // nothing is cut.
    r = run(4, Target::Len, [](BaseOutString& out) { out.setBytes("\x01\x02\x03\x04", 4); });
    EXPECT_FALSE(r.warned);
    // Swapped UTF-16 with a three-byte terminator; an odd last byte is copied as it is.
    const std::u16string ab = u"ab";
    // The 4 counts bytes of text and the 3 bytes of terminator, which together fill the buffer of
    // 7. Each unit comes out with its high byte first.
    r = run(7, Target::Integer, [&](BaseOutString& out) { out.setValueSwapped(ab.data(), 4, true, 3, true); });
    EXPECT_EQ(r.buffer, (std::vector<unsigned char>{0, 'a', 0, 'b', 0, 0, 0}));
    // Three bytes make one whole unit and half of the next: the first is swapped to 0, 'a', the
    // odd 'b' is copied alone, and with no terminator asked for the fourth byte stays as it was.
    r = run(4, Target::Integer, [&](BaseOutString& out) { out.setValueSwapped(ab.data(), 3, false, 1, true); });
    EXPECT_EQ(r.buffer, (std::vector<unsigned char>{0, 'a', 'b', 0xEE}));

    // A separate SQLLEN indicator gets all 8 bytes: 0 for a value, SQL_NULL_DATA for NULL.
    Block buffer(4);
    auto length = std::make_unique<SQLLEN>(-99);
    auto indicator = std::make_unique<SQLLEN>(-2);
    BaseOutString out(buffer.bytes.get(), 4, length.get(), indicator.get(), 2);
    out.setText("ab", ZoTextEncoding::Utf8);
    EXPECT_EQ(*indicator, 0);
    // The buffer held 'a', 'b', 0 from the text before. The NULL clears the first two bytes, and
    // the fourth is still the fill, so neither call went that far.
    EXPECT_EQ(out.setNull(), 0);
    EXPECT_EQ(*length, SQL_NULL_DATA);
    EXPECT_EQ(*indicator, SQL_NULL_DATA);
    EXPECT_EQ(buffer.contents(), (std::vector<unsigned char>{0, 0, 0, 0xEE}));
    auto shared = std::make_unique<SQLLEN>(5);
    BaseOutString(nullptr, 0, shared.get(), shared.get()).setNull(1);
    EXPECT_EQ(*shared, SQL_NULL_DATA) << "one place serves as both";

    Block one(1);
    // Two bytes are asked for but the buffer has one, and only that one is cleared. The indicator
    // alone is enough to report the NULL.
    BaseOutString(one.bytes.get(), 1, static_cast<SQLLEN*>(nullptr), indicator.get()).setNull(2);
    EXPECT_EQ(one.contents(), std::vector<unsigned char>{0});
    DiagnosticsCapture capture;
    // With neither a length target nor an indicator there is nowhere to report the NULL, so the
    // call returns 1 and posts 22002.
    EXPECT_EQ(BaseOutString(one.bytes.get(), 1, static_cast<SQLLEN*>(nullptr)).setNull(1), 1);
    EXPECT_EQ(diagnosticStates(capture.list()), std::vector<std::string>{"22002!"});

    // The length argument may be an array with one entry per row, and index 2 picks 9. Without an
    // array the answer is -1.
    SQLLEN lengths[3] = {4, SQL_NULL_DATA, 9};
    EXPECT_EQ(BaseOutString(nullptr, 0, lengths).getLengthAt(2), 9);
    EXPECT_EQ(BaseOutString(nullptr, 0, static_cast<SQLLEN*>(nullptr)).getLengthAt(0), -1);
}

TEST(InString, BorrowsUntilATerminatedOrOwnedTextIsNeeded)
{
    // Exactly the text's bytes, no NUL after them: reading past them would fail under ASan.
    Block caller(5);
    std::memcpy(caller.bytes.get(), "hello", 5);
    BaseInString counted(caller.bytes.get(), 5, ZoTextEncoding::Utf8);
    EXPECT_EQ(counted.view(), "hello");
    // Equal addresses show that no copy was made, so the caller's bytes must stay valid while the
    // object is in use.
    EXPECT_EQ(counted.text(), reinterpret_cast<const char*>(caller.bytes.get())) << "borrowed";
    // The argument is an offset into the text. A NUL is needed behind the "o", where the caller's
    // block has no room, so this call makes a copy. From then on text() points to the copy, and an
    // address taken from it earlier is not the current one.
    const char* terminated = counted.terminatedText(2);
    ASSERT_NE(terminated, nullptr);
    EXPECT_STREQ(terminated, "llo");
    EXPECT_NE(counted.text(), reinterpret_cast<const char*>(caller.bytes.get())) << "copied, not written in place";
    EXPECT_EQ(std::memcmp(caller.bytes.get(), "hello", 5), 0);

    const char nts[] = "abc";
    BaseInString whole(nts, SQL_NTS, ZoTextEncoding::Utf8);
    EXPECT_EQ(whole.length(), 3u);
    EXPECT_EQ(whole.terminatedText(), nts) << "a terminated text is used in place";
    ZoString owned;
    // The text is handed over to `owned` and the source is left empty, so anything needed from it
    // has to be read before this call.
    EXPECT_EQ(whole.releaseText(owned), 0);
    EXPECT_STREQ(owned.c_str(), "abc");
    EXPECT_TRUE(whole.empty());

    EXPECT_TRUE(BaseInString(nullptr, 5, ZoTextEncoding::Utf8).empty());
    // A bad negative length gives an empty text without an error. isValidLength is what tells it
    // from a text that really is empty.
    EXPECT_TRUE(BaseInString(nts, -7, ZoTextEncoding::Utf8).empty());
    EXPECT_FALSE(BaseInString::isValidLength(nts, -7));
    EXPECT_TRUE(BaseInString::isValidLength(nts, SQL_NTS));
    // A counted text is refused when a NUL stands within its length, never past it.
    const char withNul[] = "ab\0cd";
    // The NUL stands at index 2. A length of 5 includes it and is refused; a length of 2 ends just
    // before it and is accepted.
    EXPECT_FALSE(BaseInString::isValidLength(withNul, 5));
    EXPECT_TRUE(BaseInString::isValidLength(withNul, 2));
    EXPECT_TRUE(BaseInString::isValidLength(nullptr, 5));
}
