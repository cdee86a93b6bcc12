// Scrambling of stored values and the hexadecimal encoders: round trips of every mode over odd
// and even lengths, the one-byte and key-text rules, the line ends that mode 2 cannot restore,
// the decoder's digits and errors, the stored form, and a key taken from the driver's
// odbcinst.ini section.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/zoscramble.h"
#include "resources/tzmessageids.h"
#include "support/diagnostics_capture.h"
#include "support/scratch_profile.h"

namespace {
// These tests scramble known bytes and check that the reverse call restores them, or loses just
// what the mode cannot keep. Generated bytes go through the buffer functions first; the
// hexadecimal functions are checked next, and then the stored form, which joins a marker byte to
// the digits of the scrambled value. Keys come from the built-in default, a key text, a changed
// copy or a profile section, and a value reads back only with the key that wrote it.
std::vector<std::uint8_t> sample(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    // The factor is odd, so bytes repeat only after 256 positions; a sample begins 11, 48, 85.
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return bytes;
}

std::string hex(const std::string& bytes)
{
    std::string text(2 * bytes.size(), '?');
    bytesToHex(text.data(), bytes.data(), bytes.size());
    return text;
}
}  // namespace

TEST(Scramble, EveryModeRestoresBuffersOfAnyLength)
{
    // The mode that keeps line ends is left out, since it cannot restore all bytes; it has its own
    // test below.
    for (int mode : {kScrambleInvert, kScrambleKeyed}) {
        for (std::size_t n : {0u, 1u, 2u, 3u, 17u, 33u}) {
            // The cast gives the list one element type; a bare nullptr beside string literals
            // would not compile.
            for (const char* keyText : {static_cast<const char*>(nullptr), "k3y", "a much longer key text"}) {
                SCOPED_TRACE(testing::Message()
                             << "mode " << mode << " length " << n << " key " << (keyText ? keyText : "-"));
                const std::vector<std::uint8_t> clear = sample(n);
                std::vector<std::uint8_t> bytes = clear;
                scrambleBuffer(bytes.data(), n, mode, keyText);
                // An empty buffer has nothing to change, and a single keyed byte is a plain XOR,
                // which a zero key byte would leave as it was.
                if (n >= 2) {
                    EXPECT_NE(bytes, clear);
                }
                unscrambleBuffer(bytes.data(), n, mode, keyText);
                EXPECT_EQ(bytes, clear);
            }
        }
    }
    std::vector<std::uint8_t> bytes = sample(5);
    scrambleBuffer(bytes.data(), bytes.size(), 7, nullptr);
    EXPECT_EQ(bytes, sample(5)) << "an unknown mode changes nothing";
}

TEST(Scramble, OneByteAndKeyTextRules)
{
    const ZoScrambleKey& key = defaultScrambleKey();
    std::uint8_t one = 0x41;
    scrambleBuffer(&one, 1, kScrambleKeyed);
    EXPECT_EQ(one, 0x41 ^ key.bytes[0]);

    // A key text of three characters replaces bytes 0 to 3, the fourth by its NUL: the same as a
    // key whose first four bytes are those.
    ZoScrambleKey spelled = key;
    spelled.bytes[0] = 'a', spelled.bytes[1] = 'b', spelled.bytes[2] = 'c', spelled.bytes[3] = 0;
    std::vector<std::uint8_t> byText = sample(9), byKey = sample(9);
    scrambleBuffer(byText.data(), byText.size(), kScrambleKeyed, "abc");
    scrambleBuffer(byKey.data(), byKey.size(), kScrambleKeyed, nullptr, spelled);
    EXPECT_EQ(byText, byKey);

    ZoScrambleKey otherAddend = key;
    // The cast wraps 255 to 0, so the addend differs from the default whatever its value.
    otherAddend.addend = static_cast<std::uint8_t>(key.addend + 1);
    std::vector<std::uint8_t> byAddend = sample(9);
    scrambleBuffer(byAddend.data(), byAddend.size(), kScrambleKeyed, "abc", otherAddend);
    EXPECT_NE(byAddend, byText);
}

TEST(Scramble, InvertKeepingLineEndsLosesBytesThatBecomeLineEnds)
{
    // The complement of 0xF2 is 0x0D and that of 0xF5 is 0x0A. Once scrambled, these two look like
    // line ends that were kept, so the way back leaves them alone, while 0x00 returns by way of
    // 0xFF.
    std::vector<std::uint8_t> bytes = {'\r', '\n', 0x00, 0xF2, 0xF5};
    scrambleBuffer(bytes.data(), bytes.size(), kScrambleInvertKeepLineEnds);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'\r', '\n', 0xFF, '\r', '\n'}));
    unscrambleBuffer(bytes.data(), bytes.size(), kScrambleInvertKeepLineEnds);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'\r', '\n', 0x00, '\r', '\n'}));
}

TEST(Hex, EncodesInPlaceAndDecodesEitherCase)
{
    const std::uint8_t two[] = {0x0A, 0xFF};
    EXPECT_EQ(hex(std::string(reinterpret_cast<const char*>(two), 2)), "0AFF");
    char16_t wide[4] = {};
    // The result counts bytes, not characters: four digits of two bytes each.
    EXPECT_EQ(bytesToHexW(wide, two, 2), 8u);
    EXPECT_EQ(std::u16string(wide, 4), u"0AFF");

    char inPlace[6] = {'\x12', '\xAB', '\x00'};
    // Input and output share the buffer, so the bytes must be expanded from the last to the first.
    // From the front, the second digit of 0x12 would overwrite 0xAB before it was read.
    EXPECT_EQ(bytesToHex(inPlace, inPlace, 3), 6u);
    EXPECT_EQ(std::string(inPlace, 6), "12AB00");

    const struct {
        const char* text;
        // For failing input, the bytes decoded before the bad digit: "12z4" still delivers 0x12. A
        // missing last digit counts as 0, so "ABC" ends in 0xC0.
        std::vector<std::uint8_t> bytes;
        bool failed;
    } cases[] = {
        {"0aff", {0x0A, 0xFF}, false}, {"ABC", {0xAB, 0xC0}, false}, {"", {}, false}, {"0G", {}, true},
        {"12z4", {0x12}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DiagnosticsCapture capture;
        const std::size_t n = std::char_traits<char>::length(c.text);
        std::vector<std::uint8_t> out((n + 1) / 2, 0x77);
        EXPECT_EQ(hexToBytes(out.data(), c.text, n), c.failed ? 1 : 0);
        // Cuts off what lies behind the expected bytes, so the content there after a failure is
        // not checked.
        out.resize(c.bytes.size());
        EXPECT_EQ(out, c.bytes);
        EXPECT_EQ(capture.messageIds(),
                  c.failed ? std::vector<std::uint32_t>{kMsgNotHexDigit} : std::vector<std::uint32_t>{});
    }
}

TEST(StoredValue, MarkerAndHexRoundTrip)
{
    for (const std::string& clear : std::vector<std::string>{"", "x", "s3cr3t pass;word", "caf\xC3\xA9"}) {
        SCOPED_TRACE(clear);
        const std::string stored = encodeScrambledValue(clear);
        ASSERT_TRUE(isScrambledValue(stored));
        // One marker byte and two digits for each byte, so an empty value is stored as the marker
        // alone.
        EXPECT_EQ(stored.size(), 1 + 2 * clear.size());
        EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF", 1), std::string::npos);
        // The old content must be replaced, even when the decoded value is empty.
        std::string back = "junk";
        EXPECT_EQ(decodeScrambledValue(stored, back), 0);
        EXPECT_EQ(back, clear);
    }
    // The built-in key is part of the stored format: values written with it must keep reading.
    EXPECT_EQ(encodeScrambledValue("secret").substr(1), "B2683F04A4EB");

    // A writer that scrambled the terminator too; and a stored value with an odd digit count.
    std::string withNul("pw\0", 3);
    scrambleBuffer(withNul.data(), withNul.size(), kScrambleKeyed);
    std::string back;
    EXPECT_EQ(decodeScrambledValue("\xFF" + hex(withNul), back), 0);
    // Three bytes were decoded, but the value ends before the scrambled terminator.
    EXPECT_EQ(back, "pw");
    // The literal is split because a hexadecimal escape takes all the digits that follow it;
    // "\xFFABC" in one piece would be a single escape.
    EXPECT_EQ(decodeScrambledValue("\xFF"
                                   "ABC",
                                   back),
              0);
    EXPECT_EQ(back.size(), 2u);
    DiagnosticsCapture capture;
    EXPECT_EQ(decodeScrambledValue("\xFF"
                                   "0G",
                                   back),
              1);
    EXPECT_EQ(capture.messageIds(), std::vector<std::uint32_t>{kMsgNotHexDigit});
}

TEST(StoredValue, KeyComesFromTheDriversSection)
{
    const auto body = [] {
        // Custom has 32 digits for the 16 key bytes. In Broken the key has only two bytes and the
        // addend 300 does not fit into one byte.
        ScratchProfile scratch("", "",
                               "[Custom]\nScrambleKey=00112233445566778899AABBCCDDEEFF\nScrambleAddend=7\n"
                               "[Broken]\nScrambleKey=0011\nScrambleAddend=300\n");
        const ZoScrambleKey custom = scrambleKeyFromProfile("Custom");
        EXPECT_EQ(custom.bytes[1], 0x11);
        EXPECT_EQ(custom.bytes[15], 0xFF);
        EXPECT_EQ(custom.addend, 7);
        const ZoScrambleKey broken = scrambleKeyFromProfile("Broken");
        // Neither entry is used in part: the first two key bytes are not taken over, nor is 300
        // wrapped to 44.
        EXPECT_EQ(0, std::memcmp(&broken, &defaultScrambleKey(), sizeof broken));
        const ZoScrambleKey none = scrambleKeyFromProfile("Absent");
        EXPECT_EQ(0, std::memcmp(&none, &defaultScrambleKey(), sizeof none));

        const std::string stored = encodeScrambledValue("pw", custom);
        std::string back;
        EXPECT_EQ(decodeScrambledValue(stored, back, custom), 0);
        EXPECT_EQ(back, "pw");
        // The call still succeeds with the wrong key. Its result only tells that the digits were
        // valid, so a caller cannot use it to detect a changed key.
        EXPECT_EQ(decodeScrambledValue(stored, back), 0);
        EXPECT_NE(back, "pw") << "another key gives another value";
    };
    EXPECT_EQ(runInChild(body), 0);
}
