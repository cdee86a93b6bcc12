// framework/basestring.h
//
// The text arguments of the ODBC functions. BaseInString is an input text (pointer and length
// or SQL_NTS) left in the caller's buffer, which is never written. BaseOutString is an output
// buffer with the rules every operation applies alike: the terminator is written whenever the
// buffer has room for it, a cut never splits a character (a UTF-8 sequence, a double-byte
// character, a UTF-16 unit or surrogate pair) and posts the truncation warning (01004), and the
// length target always receives the whole length, so the application can size a second call.
// Length targets are 16, 32 or 64 bits wide, as the ODBC function declares them; indicators are
// SQLLEN. The helpers of the Unicode twins are in framework/basewide.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/zostring.h"
#include "framework/base.h"

class BaseInString : public ZoSubString {
public:
    // A null text is empty; SQL_NTS takes the length up to the NUL. Callers refuse an argument
    // that isValidLength rejects (HY090) first; such a length still gives an empty text.
    BaseInString(const void* text, SQLLEN length, ZoTextEncoding encoding);
    // False for a negative length other than SQL_NTS, and for a counted text holding a NUL: the
    // C strings made from it further on would end there, so "informix\0x" would log in as
    // "informix".
    static bool isValidLength(const void* text, SQLLEN length);

    const void* callerText() const { return callerText_; }
    SQLLEN callerLength() const { return callerLength_; }
    // The text as an owned, NUL-terminated copy in `out`; this string is empty afterwards. 0, or
    // 1 after the out-of-memory report.
    int releaseText(ZoString& out);
    // The text from byte `offset` on, NUL-terminated: in place when the caller terminated it,
    // else a copy of its own. Null after the out-of-memory report.
    const char* terminatedText(std::size_t offset = 0);

private:
    const void* callerText_;
    SQLLEN callerLength_;
    ZoString copy_;
    bool owned_ = false;
};

class BaseOutString {
public:
    // `width` is the terminator of the text kind the buffer takes (1 narrow, 2 UTF-16), which
    // setNull() writes; an indicator of its own receives SQL_NULL_DATA or 0.
    BaseOutString(SQLPOINTER buffer, SQLLEN bufferLength, SQLSMALLINT* length, int width = 1)
        : buffer_(buffer), bufferLength_(bufferLength), length16_(length), width_(width)
    {
    }
    BaseOutString(SQLPOINTER buffer, SQLLEN bufferLength, SQLINTEGER* length, int width = 1)
        : buffer_(buffer), bufferLength_(bufferLength), length32_(length), width_(width)
    {
    }
    BaseOutString(SQLPOINTER buffer, SQLLEN bufferLength, SQLLEN* length, SQLLEN* indicator = nullptr, int width = 1)
        : buffer_(buffer), bufferLength_(bufferLength), length64_(length),
          indicator_(indicator != length ? indicator : nullptr), width_(width)
    {
    }

    // `length` bytes, then `width` NUL bytes (1 to 3) when `terminate` is set; a width of 2 cuts
    // whole UTF-16 units only. With `swap` the two bytes of each UTF-16 unit are exchanged.
    void setValue(const void* data, std::size_t length, bool terminate, int width);
    void setValueSwapped(const void* data, std::size_t length, bool terminate, int width, bool swap);
    void setBytes(const void* data, std::size_t length) { setValue(data, length, false, 1); }
    // Narrow text in its encoding (mode Utf16: the bytes of UTF-16 units); the length counts bytes.
    void setText(std::string_view text, ZoTextEncoding encoding);
    void setString(const ZoSubString& text) { setText(text.view(), text.mode()); }
    // UTF-16 text; the length counts bytes, or units when `lengthInUnits` is set (the buffer
    // length then counts units too).
    void setTextW(std::u16string_view text, bool lengthInUnits = false);
    // SQL_NULL_DATA in the length target and the indicator, NUL bytes of the width in the buffer;
    // 1 after 22002 when there is neither a length target nor an indicator.
    int setNull(int width);
    int setNull() { return setNull(width_); }
    // The length stored for a row when the target is an array; -1 without a target.
    SQLLEN getLengthAt(std::size_t row) const;
    // True when the length target, of whichever width, is set and holds 0.
    bool hasZeroLength() const
    {
        return (length16_ && !*length16_) || (length32_ && !*length32_) || (length64_ && !*length64_);
    }

    bool wasCut() const { return cut_; }
    int width() const { return width_; }
    // The bytes of the value the last copy placed in the buffer, without the terminator.
    std::size_t written() const { return written_; }

    // For writers that fill the buffer themselves (the conversion engine).
    SQLPOINTER buffer() const { return buffer_; }
    SQLLEN bufferLength() const { return bufferLength_; }
    // The bytes a text of C type `cType` may fill before its terminator of `width` bytes: the
    // buffer length less 1 for SQL_C_CHAR, less the width for SQL_C_WCHAR (rounded down to whole
    // UTF-16 units for a width of 2), the whole buffer for other C types; 0 for a buffer length
    // of 0 or less.
    std::size_t usableLength(SQLSMALLINT cType, int width) const;
    // `length` in the length target (the indicator, when separate, gets 0).
    void setResultLength(SQLLEN length);
    // `width` zero bytes at byte `at`, moved back to end inside the buffer; nothing without one.
    void terminateAt(std::size_t at, int width);
    // Lets the value fill no more than `length` bytes of the buffer (SQL_ATTR_MAX_LENGTH).
    void limitBuffer(SQLLEN length)
    {
        if (length < bufferLength_)
            bufferLength_ = length;
    }

private:
    enum class Fit {
        Bytes,
        Units,
        Characters
    };
    void place(const void* data, std::size_t length, SQLLEN reported, int width, Fit fit,
               ZoTextEncoding encoding = ZoTextEncoding::Ansi, bool swap = false);
    void setLength(SQLLEN length);

    SQLPOINTER buffer_;
    SQLLEN bufferLength_;
    SQLSMALLINT* length16_ = nullptr;
    SQLINTEGER* length32_ = nullptr;
    SQLLEN* length64_ = nullptr;
    SQLLEN* indicator_ = nullptr;
    int width_ = 1;
    bool cut_ = false;
    std::size_t written_ = 0;
};

// As much of the text as fits into `capacity` units with a terminator (nothing for a capacity
// below 1); true when all of it fit. Posts nothing: the diagnostics readers use it too.
bool writeTerminatedW(std::u16string_view text, char16_t* buffer, SQLLEN capacity);

inline bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// A 32-bit attribute value is written as exactly 4 bytes, a pointer as a whole pointer, so a
// buffer sized for the attribute never receives more than its size.
void writeUInteger(SQLPOINTER value, std::uint32_t number, SQLINTEGER* length);
void writePointer(SQLPOINTER value, SQLPOINTER pointer, SQLINTEGER* length);
