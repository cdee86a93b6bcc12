// foundation/zoscramble.cpp
//
// The three scrambling modes, the hexadecimal encoders and the stored form of scrambled values.
// The keyed mode runs 32 rounds over each pair of bytes with a running sum; an odd last byte is
// paired with byte 0, which the first pair has scrambled already, so unscrambling takes the
// pairs in reverse order. Every arithmetic step is modulo 256.
#include "foundation/zoscramble.h"

#include <cstring>

#include "foundation/zoerror.h"
#include "foundation/zonumber.h"
#include "foundation/zoprofile.h"
#include "resources/tzmessageids.h"

namespace {
constexpr int kRounds = 32;
constexpr char kDigits[] = "0123456789ABCDEF";

constexpr ZoScrambleKey kDefaultKey = {
    .bytes = {0x5A, 0xC3, 0x1E, 0x97, 0x42, 0xB8, 0x6D, 0x0F, 0xE4, 0x21, 0x9C, 0x73, 0x38, 0xD6, 0x00, 0x8B},
    .addend = 0x9E,
};

// Computes the amount by which one byte of a pair changes, from the other byte, two key bytes and
// the running sum. Both directions call it with equal arguments, so it need not be reversible
// itself. With x = 0x21, a = 1, b = 2 and s = 0x62, high is 0x02, low is 0x12 and x + s is 0x83,
// which gives 0x93.
std::uint8_t mix(std::uint8_t x, std::uint8_t a, std::uint8_t b, std::uint8_t s)
{
    const auto high = static_cast<std::uint8_t>((x >> 5) + a);
    const auto low = static_cast<std::uint8_t>(static_cast<std::uint8_t>(x << 4) + b);
    return static_cast<std::uint8_t>(high ^ low ^ static_cast<std::uint8_t>(x + s));
}

// Works on a copy, so the shared default key stays unchanged. The text "AB" sets bytes 0 and 1,
// zeroes bytes 2 and 14 and leaves the others as the given key has them.
ZoScrambleKey effectiveKey(const char* keyText, const ZoScrambleKey& key)
{
    ZoScrambleKey result = key;
    if (keyText) {
        // The limit of 14 keeps the terminator written at index n inside the 16 bytes, and a
        // longer text is cut without an error.
        const std::size_t n = ::strnlen(keyText, 14);
        std::memcpy(result.bytes, keyText, n);
        result.bytes[n] = 0;
        result.bytes[14] = 0;
    }
    return result;
}

void scramblePair(std::uint8_t& l, std::uint8_t& r, const ZoScrambleKey& key)
{
    const std::uint8_t* k = key.bytes;
    std::uint8_t s = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The sum is lowered before its first use, so with an addend of 0x9E the first round works
        // with 0x62.
        s = static_cast<std::uint8_t>(s - key.addend);
        l = static_cast<std::uint8_t>(l + mix(r, k[1], k[0], s));
        // Uses the l just changed in the line above; unscramblePair depends on this order.
        r = static_cast<std::uint8_t>(r + mix(l, k[3], k[2], s));
    }
}

void unscramblePair(std::uint8_t& l, std::uint8_t& r, const ZoScrambleKey& key)
{
    const std::uint8_t* k = key.bytes;
    // The value the sum has after the last scrambling round. For an addend of 0x9E, 32 * 158 =
    // 5056, and its negative modulo 256 is 0x40.
    auto s = static_cast<std::uint8_t>(-kRounds * key.addend);
    for (int round = 0; round < kRounds; ++round) {
        // r is restored first because l still holds the value that r was computed from; only then
        // can the old r restore l. The sum is raised after both, the mirror image of scramblePair.
        r = static_cast<std::uint8_t>(r - mix(l, k[3], k[2], s));
        l = static_cast<std::uint8_t>(l - mix(r, k[1], k[0], s));
        s = static_cast<std::uint8_t>(s + key.addend);
    }
}

// Applying it twice gives the original back, so it serves both directions. With keepLineEnds the
// exceptions are 0xF2 and 0xF5: they turn into carriage return and line feed, which the second
// pass then skips.
void invert(std::uint8_t* bytes, std::size_t length, bool keepLineEnds)
{
    for (std::size_t i = 0; i < length; ++i)
        if (!keepLineEnds || (bytes[i] != '\r' && bytes[i] != '\n'))
            bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
}

void keyed(std::uint8_t* bytes, std::size_t length, const ZoScrambleKey& key, bool forward)
{
    // A single byte has no partner, and the odd branch below would pass it as both halves of one
    // pair. XOR with the first key byte is its own inverse, so the direction does not matter here.
    if (length == 1) {
        bytes[0] ^= key.bytes[0];
        return;
    }
    // Five bytes give the pairs (0,1) and (2,3), then the extra pair (4,0).
    const std::size_t pairs = length / 2;
    const bool odd = length % 2 != 0;
    if (forward) {
        for (std::size_t p = 0; p < pairs; ++p)
            scramblePair(bytes[2 * p], bytes[2 * p + 1], key);
        if (odd)
            scramblePair(bytes[length - 1], bytes[0], key);
    } else {
        // This pair was scrambled last and changed byte 0 again, so it must be undone before the
        // pair (0,1) is. The other pairs share no bytes with each other.
        if (odd)
            unscramblePair(bytes[length - 1], bytes[0], key);
        for (std::size_t p = pairs; p-- > 0;)
            unscramblePair(bytes[2 * p], bytes[2 * p + 1], key);
    }
}

// Common path of both public functions; the direction reaches only the keyed mode.
void run(void* buffer, std::size_t length, int mode, const char* keyText, const ZoScrambleKey& key, bool forward)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    if (!bytes || length == 0)
        return;
    switch (mode) {
    case kScrambleInvert: invert(bytes, length, false); break;
    case kScrambleInvertKeepLineEnds: invert(bytes, length, true); break;
    case kScrambleKeyed: keyed(bytes, length, effectiveKey(keyText, key), forward); break;
    default: break;
    }
}

// True when the text is exactly 2 * size hexadecimal digits.
bool readHexSetting(const char* text, std::uint8_t* out, std::size_t size)
{
    if (std::strlen(text) != 2 * size)
        return false;
    // Checked here first because hexToBytes raises a diagnostic for a bad digit, while a malformed
    // setting shall only leave the default in place.
    for (std::size_t i = 0; i < 2 * size; ++i)
        if (hexDigitValue(text[i]) < 0)
            return false;
    return hexToBytes(out, text, 2 * size) == 0;
}

// Accepts one to four decimal digits with nothing around them, so "0158" gives 158 while "300" and
// "12x" are refused. On refusal out keeps its value, which is how the caller's default survives.
bool readByteSetting(const char* text, std::uint8_t& out)
{
    unsigned value = 0;
    std::size_t n = 0;
    for (; text[n] >= '0' && text[n] <= '9' && n < 4; ++n)
        value = value * 10 + static_cast<unsigned>(text[n] - '0');
    if (n == 0 || text[n] != '\0' || value > 255)
        return false;
    out = static_cast<std::uint8_t>(value);
    return true;
}
}  // namespace

const ZoScrambleKey& defaultScrambleKey() noexcept { return kDefaultKey; }

ZoScrambleKey scrambleKeyFromProfile(const char* driverSection)
{
    // Each setting overrides its own part of this copy, so a bad key text does not stop a good
    // addend from being used.
    ZoScrambleKey key = kDefaultKey;
    if (!driverSection || !*driverSection)
        return key;
    char text[64] = {};
    getProfileString(driverSection, kScrambleKeySetting, "", text, sizeof text, kOdbcInstIni);
    std::uint8_t bytes[sizeof key.bytes];
    if (readHexSetting(text, bytes, sizeof bytes))
        std::memcpy(key.bytes, bytes, sizeof bytes);
    getProfileString(driverSection, kScrambleAddendSetting, "", text, sizeof text, kOdbcInstIni);
    readByteSetting(text, key.addend);
    return key;
}

void scrambleBuffer(void* buffer, std::size_t length, int mode, const char* keyText, const ZoScrambleKey& key) noexcept
{
    run(buffer, length, mode, keyText, key, true);
}

void unscrambleBuffer(void* buffer, std::size_t length, int mode, const char* keyText,
                      const ZoScrambleKey& key) noexcept
{
    run(buffer, length, mode, keyText, key, false);
}

std::size_t bytesToHex(char* target, const void* source, std::size_t n) noexcept
{
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    // From the end: in place, each byte is read before its two digits cover it.
    for (std::size_t i = n; i-- > 0;) {
        const std::uint8_t b = bytes[i];
        target[2 * i] = kDigits[b >> 4];
        target[2 * i + 1] = kDigits[b & 0xF];
    }
    return 2 * n;
}

std::size_t bytesToHexW(char16_t* target, const void* source, std::size_t n) noexcept
{
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    // Runs backwards as in bytesToHex: the two units of byte i fill bytes 4i to 4i + 3, so in a
    // shared buffer they cover no byte that is still to be read.
    for (std::size_t i = n; i-- > 0;) {
        const std::uint8_t b = bytes[i];
        target[2 * i] = static_cast<char16_t>(kDigits[b >> 4]);
        target[2 * i + 1] = static_cast<char16_t>(kDigits[b & 0xF]);
    }
    return 4 * n;
}

int hexToBytes(void* target, const char* text, std::size_t length) noexcept
{
    auto* out = static_cast<std::uint8_t*>(target);
    for (std::size_t i = 0; i < length; i += 2) {
        const int high = hexDigitValue(text[i]);
        // A missing last digit counts as 0, so "1A3" gives the bytes 0x1A and 0x30.
        const int low = i + 1 < length ? hexDigitValue(text[i + 1]) : 0;
        if (high < 0 || low < 0) {
            raiseError(kMsgNotHexDigit);
            return 1;
        }
        out[i / 2] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return 0;
}

std::string encodeScrambledValue(std::string_view clear, const ZoScrambleKey& key)
{
    std::string bytes(clear);
    scrambleBuffer(bytes.data(), bytes.size(), kScrambleKeyed, nullptr, key);
    // One marker byte and two digits per value byte: a value of 8 bytes is stored in 17.
    std::string stored(1 + 2 * bytes.size(), '\0');
    stored[0] = static_cast<char>(kScrambledMarker);
    bytesToHex(stored.data() + 1, bytes.data(), bytes.size());
    return stored;
}

int decodeScrambledValue(std::string_view stored, std::string& clear, const ZoScrambleKey& key)
{
    // A value without the marker is decoded as well, with all of its characters taken as digits.
    std::string_view digits = stored.substr(isScrambledValue(stored) ? 1 : 0);
    std::string bytes((digits.size() + 1) / 2, '\0');
    // On a bad digit the function leaves here, before the caller's string is touched.
    if (hexToBytes(bytes.data(), digits.data(), digits.size()) != 0)
        return 1;
    unscrambleBuffer(bytes.data(), bytes.size(), kScrambleKeyed, nullptr, key);
    // A writer that scrambled the terminator too leaves it inside the value.
    clear.assign(bytes.c_str());
    // Wipes the working copy of the clear value; unlike a plain memset before the end of a
    // lifetime, this call is not optimized away.
    explicit_bzero(bytes.data(), bytes.size());
    return 0;
}
