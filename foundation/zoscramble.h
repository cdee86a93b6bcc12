// foundation/zoscramble.h
//
// Scrambling of stored option values and the hexadecimal text of binary data. A secret kept in
// the profile (a key store password, say) is stored as the marker byte 0xFF followed by its
// scrambled bytes in upper-case hexadecimal, so the file holds printable characters only. This
// is obfuscation, not encryption: whoever can read the key setting can read the value, so clear
// values are never logged or shown. The key and its round addend are settings of the driver's
// odbcinst.ini section (ScrambleKey, 32 hexadecimal digits; ScrambleAddend, 0 to 255) whose
// defaults are the built-in values, so values stored with the defaults always read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum ZoScrambleMode : int {
    kScrambleInvert = 1,  // every byte inverted
    kScrambleInvertKeepLineEnds = 2,  // every byte inverted except carriage return and line feed
    kScrambleKeyed = 3,  // the keyed cipher over byte pairs
};

struct ZoScrambleKey {
    std::uint8_t bytes[16];
    std::uint8_t addend;  // lowers the running sum once per round
};

inline constexpr unsigned char kScrambledMarker = 0xFF;
inline constexpr char kScrambleKeySetting[] = "ScrambleKey";
inline constexpr char kScrambleAddendSetting[] = "ScrambleAddend";

const ZoScrambleKey& defaultScrambleKey() noexcept;
// The key the settings of an odbcinst.ini section give; a setting that is missing or not of its
// form leaves the built-in value. A null or empty section gives the defaults.
ZoScrambleKey scrambleKeyFromProfile(const char* driverSection);

// In place. A key text replaces the start of the key: at most its first 14 bytes and its NUL,
// byte 14 then 0. Any other mode leaves the buffer as it is. Unscrambling with the same mode and
// key restores what scrambling changed (mode 2 cannot restore bytes that became line ends).
void scrambleBuffer(void* buffer, std::size_t length, int mode, const char* keyText = nullptr,
                    const ZoScrambleKey& key = defaultScrambleKey()) noexcept;
void unscrambleBuffer(void* buffer, std::size_t length, int mode, const char* keyText = nullptr,
                      const ZoScrambleKey& key = defaultScrambleKey()) noexcept;

// 2n upper-case digits, high half first, no terminator; target and source may be the same
// buffer. Returns 2n.
std::size_t bytesToHex(char* target, const void* source, std::size_t n) noexcept;
// The same as UTF-16 units; returns 4n, the bytes written.
std::size_t bytesToHexW(char16_t* target, const void* source, std::size_t n) noexcept;
// Digits of either case, two per byte (an odd last digit is the high half of a last byte);
// the target holds (length + 1) / 2 bytes. 0, or 1 after kMsgNotHexDigit at the first character
// that is no digit (the bytes completed before it stay).
int hexToBytes(void* target, const char* text, std::size_t length) noexcept;

// The stored form: true when the value begins with the marker.
inline bool isScrambledValue(std::string_view stored) noexcept
{
    return !stored.empty() && static_cast<unsigned char>(stored.front()) == kScrambledMarker;
}
// The marker and the hexadecimal text of the value's bytes scrambled with the key.
std::string encodeScrambledValue(std::string_view clear, const ZoScrambleKey& key = defaultScrambleKey());
// The clear value of a stored form (up to its first NUL); 0, or 1 after kMsgNotHexDigit.
int decodeScrambledValue(std::string_view stored, std::string& clear, const ZoScrambleKey& key = defaultScrambleKey());
