// statement/baseconvert.cpp
//
// The SQL-to-C conversion of one value: dispatched by the C type asked for, then by the column's
// SQL type, with the workers doing the arithmetic. Text targets are written straight into the
// application's buffer, and a text that needs another encoding is converted into it as well;
// only a re-encoded text that does not fit is kept whole in the statement, so that the pieces
// of SQLGetData continue from it. Nothing is allocated per value otherwise, and nothing is done
// for diagnostics while a conversion succeeds without a warning.
#include "statement/baseconvert.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "foundation/zoerror.h"
#include "foundation/zoerrorkind.h"
#include "foundation/zomemory.h"
#include "framework/baseattr.h"
#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "framework/baseerr.h"
#include "framework/baseoptions.h"
#include "framework/basereencode.h"
#include "framework/basestmt.h"
#include "framework/basestring.h"
#include "resources/tzmessageids.h"
#include "statement/basedatetime.h"
#include "statement/baseconvint.h"
#include "statement/baseinterval.h"
#include "statement/basenumeric.h"
#include "statement/basescalar.h"

namespace {
// The widest number text: 80 digits, a sign, a point and an exponent, in UTF-16.
constexpr std::size_t kNumberScratch = 256;
// Catalog text made narrow for a C type that is not text fits here, else it is allocated.
constexpr std::size_t kNarrowScratch = 1024;
// The text limits of floating-point numbers, in characters.
constexpr std::size_t kRealTextLimit = 13;
constexpr std::size_t kDoubleTextLimit = 22;

SQLSMALLINT currentType(SQLSMALLINT t) { return t >= SQL_DATE && t <= SQL_TIMESTAMP ? t + 82 : t; }

bool isCharType(SQLSMALLINT t) { return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR; }
bool isWideType(SQLSMALLINT t) { return t == SQL_WCHAR || t == SQL_WVARCHAR || t == SQL_WLONGVARCHAR; }
bool isBinaryType(SQLSMALLINT t) { return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY; }
bool isNumberKind(int k) { return k >= VK_BIT && k <= VK_DOUBLE; }
bool isDateKind(int k) { return k == VK_DATE || k == VK_TIME || k == VK_TIMESTAMP || k == VK_TIME_FRACTION; }

// The kind a fixed-size numeric C type is written in, by the column's signedness where the C
// type leaves it open; 0 for other C types.
int fixedTargetKind(SQLSMALLINT cType, bool isUnsigned)
{
    switch (cType) {
    case SQL_C_LONG: return isUnsigned ? VK_UINTEGER : VK_INTEGER;
    case SQL_C_SHORT: return isUnsigned ? VK_USMALLINT : VK_SMALLINT;
    case SQL_C_TINYINT: return isUnsigned ? VK_UTINYINT : VK_TINYINT;
    case SQL_C_FLOAT: return VK_REAL;
    case SQL_C_DOUBLE: return VK_DOUBLE;
    case SQL_C_BIT: return VK_BIT;
    case SQL_C_UTINYINT: return VK_UTINYINT;
    case SQL_C_UBIGINT: return VK_UBIGINT;
    case SQL_C_STINYINT: return VK_TINYINT;
    case SQL_C_SBIGINT: return VK_BIGINT;
    case SQL_C_ULONG: return VK_UINTEGER;
    case SQL_C_USHORT: return VK_USMALLINT;
    case SQL_C_SLONG: return VK_INTEGER;
    case SQL_C_SSHORT: return VK_SMALLINT;
    default: return 0;
    }
}

// The binary image of a value of a numeric or date-time SQL type: its kind and size (0: none).
struct Image {
    int kind = 0;
    std::size_t size = 0;
};
Image binaryImage(SQLSMALLINT sqlType, SQLULEN precision, bool isUnsigned)
{
    switch (sqlType) {
    case SQL_NUMERIC:
    case SQL_DECIMAL: return {VK_PACKED_DECIMAL, static_cast<std::size_t>(precision / 2 + 1)};
    case SQL_INTEGER: return {isUnsigned ? VK_UINTEGER : VK_INTEGER, 4};
    case SQL_SMALLINT: return {isUnsigned ? VK_USMALLINT : VK_SMALLINT, 2};
    case SQL_FLOAT:
    case SQL_DOUBLE: return {VK_DOUBLE, 8};
    case SQL_REAL: return {VK_REAL, 4};
    case SQL_TYPE_DATE: return {VK_DATE, 6};
    case SQL_TYPE_TIME: return {VK_TIME, 6};
    case SQL_TYPE_TIMESTAMP: return {VK_TIMESTAMP, 16};
    case SQL_BIT: return {VK_BIT, 1};
    case SQL_TINYINT: return {isUnsigned ? VK_UTINYINT : VK_TINYINT, 1};
    case SQL_BIGINT: return {isUnsigned ? VK_UBIGINT : VK_BIGINT, 8};
    default: return {};
    }
}

// Shortens number text by the trailing zeros of its fraction, and by its point when nothing is
// left after it; text with an exponent or without a point stays as it is. `unit` is the width
// of one character; returns the new length in bytes.
std::size_t dropTrailingZeros(const unsigned char* text, std::size_t length, std::size_t unit)
{
    auto at = [&](std::size_t i) {
        char16_t c = text[i * unit];
        if (unit == 2)
            std::memcpy(&c, text + i * 2, 2);
        return c;
    };
    const std::size_t n = length / unit;
    std::size_t zeros = 0;
    bool nonZero = false;
    for (std::size_t i = n; i-- > 0;) {
        const char16_t c = at(i);
        if (c == '.') {
            const std::size_t cut = zeros + (nonZero ? 0 : 1);
            return (n - cut) * unit;
        }
        if (c < '0' || c > '9')
            return length;
        if (c == '0' && !nonZero)
            ++zeros;
        else
            nonZero = true;
    }
    return length;
}

class SqlToC {
public:
    SqlToC(BaseStatement& statement, SQLSMALLINT cType, BaseOutString& out, bool appForm)
        : statement_(statement), connection_(statement.connection()), out_(out), cType_(currentType(cType)),
          appForm_(appForm)
    {
        connection_.getAppEncoding(encoding_);
        context_.flags = (connection_.environment().isOdbc2() ? CF_ODBC2 : CF_ODBC3) | CF_TO_APP;
        context_.narrow = encoding_.internal;
        sourceEncoding_ = encoding_.internal;
    }

    int run(const BaseIRDRecord& ird, const BaseAXDRecord* ard, const void* data, std::size_t length, int kind)
    {
        sqlType_ = currentType(ird.conciseType());
        const bool sized = isCharType(sqlType_) || isWideType(sqlType_) || isBinaryType(sqlType_);
        size_ = sized ? ird.length : static_cast<SQLULEN>(ird.precision > 0 ? ird.precision : 0);
        scale_ = ird.scale;
        unsigned_ = (ird.recFlags & kRecUnsigned) != 0;
        ard_ = ard;
        data_ = data;
        length_ = length;
        kind_ = kind;
        statement_.partialPieceLength = 0;

        foldSource();
        if (cType_ != SQL_C_CHAR && cType_ != SQL_C_WCHAR && cType_ != SQL_C_BINARY && kind_ == VK_WCHAR &&
            narrowSource() != 0)
            return 1;
        // Text results: the connection's narrow text for SQL_C_CHAR, the application's wide form
        // (UTF-16, or UTF-8 when it asked for that) for SQL_C_WCHAR.
        if (cType_ == SQL_C_WCHAR && encoding_.application == ZoTextEncoding::Utf16) {
            outKind_ = VK_WCHAR;
            unit_ = 2;
        } else if (cType_ == SQL_C_WCHAR) {
            outKind_ = VK_APP_UTF8;
        }
        return dispatch();
    }

private:
    // ---- Set-up

    // The framework's own text in the application's form is text of a known encoding from here.
    void foldSource()
    {
        if (!appForm_ || cType_ == SQL_C_BINARY)
            return;
        switch (kind_) {
        case VK_APP_UTF8:
            kind_ = VK_CHAR;
            sourceEncoding_ = ZoTextEncoding::Utf8;
            break;
        case VK_UTF16_SWAPPED: swap_ = true; [[fallthrough]];
        case VK_APP_UTF16:
        case VK_UTF16: kind_ = VK_WCHAR; break;
        default: break;
        }
    }

    // UTF-16 text for a C type that is no text: the connection's narrow text, read from its start.
    int narrowSource()
    {
        ReencodeSides sides;
        sides.sourceWide = true;
        sides.encoding = encoding_;
        sides.encoding.internal = ZoTextEncoding::Utf16;
        sides.swap = swap_;
        ReencodeBuffer narrow;
        const std::size_t units = length_ / 2;
        if ((units + 1) * 4 <= sizeof narrow_) {
            narrow.data = narrow_;
            narrow.capacity = sizeof narrow_;
        }
        if (statement_.reencodeText(sides, data_, static_cast<SQLLEN>(length_), statement_.partialSourceOffset,
                                    narrow) != 0)
            return 1;
        heap_ = std::move(narrow.owned);
        data_ = narrow.data;
        length_ = narrow.length;
        kind_ = VK_CHAR;
        swap_ = false;
        sourceEncoding_ = encoding_.internal;
        return 0;
    }

    // ---- Dispatch

    int dispatch()
    {
        switch (cType_) {
        case SQL_C_CHAR:
        case SQL_C_WCHAR: return toText();
        case SQL_C_BINARY: return toBinary();
        case SQL_C_NUMERIC: return toNumericStruct();
        case SQL_C_TYPE_DATE: return toDateTime(VK_DATE);
        case SQL_C_TYPE_TIME: return toDateTime(VK_TIME);
        case SQL_C_TYPE_TIMESTAMP: return toDateTime(VK_TIMESTAMP);
        case SQL_C_GUID: return toGuid();
        default:
            if (const int target = fixedTargetKind(cType_, unsigned_))
                return toFixed(target);
            if (intervalKindOfType(cType_) != 0)
                return toInterval();
            // A C type ODBC does not define: never a silent success with a stale buffer.
            return failWith(kKindBufferType);
        }
    }

    int toText()
    {
        const SQLSMALLINT s = sqlType_;
        if (isCharType(s) || isWideType(s) || intervalKindOfType(s) != 0) {
            if (isNumberKind(kind_) || kind_ == VK_NUMERIC || kind_ == VK_PACKED_DECIMAL)
                return numberText(0);
            if (isWideType(s) && cType_ == SQL_C_WCHAR && kind_ != VK_CHAR)
                kind_ = VK_WCHAR;
            return textCopy(true);
        }
        switch (s) {
        case SQL_NUMERIC:
        case SQL_DECIMAL:
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_BIT:
        case SQL_TINYINT:
        case SQL_BIGINT: return numberText(0);
        case SQL_REAL: return numberText(kRealTextLimit);
        case SQL_FLOAT:
        case SQL_DOUBLE: return numberText(kDoubleTextLimit);
        case SQL_TYPE_DATE: return dateText(VK_DATE, 11);
        case SQL_TYPE_TIME: return dateText(VK_TIME, 9);
        case SQL_TYPE_TIMESTAMP: return dateText(VK_TIMESTAMP, 20);
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY: return hexText();
        case SQL_GUID: return guidText();
        default:
            if (kind_ == VK_CHAR || kind_ == VK_WCHAR)
                return textCopy(true);
            return failWith(kKindConversionUnsupported);
        }
    }

    // ---- Text results

    std::size_t usable() const { return out_.usableLength(cType_, unit_ == 2 ? 2 : 1); }

    // A number as text in the output kind: written into the buffer with the usable length as the
    // limit (a floating-point text is held to `characters` when the buffer allows that many).
    // A later piece of a cut text comes from the whole text made again.
    int numberText(std::size_t characters)
    {
        context_.mode = CutReport::ByCaller;
        std::size_t limit = usable();
        if (characters != 0 && limit >= characters * unit_)
            limit = characters * unit_;
        const bool drop = (connection_.workArounds() & kWorkAroundDropTrailingZeros) &&
            (characters != 0 || sqlType_ == SQL_NUMERIC || sqlType_ == SQL_DECIMAL);
        if (statement_.partialSourceOffset == 0) {
            std::size_t n = 0;
            auto* buffer = static_cast<unsigned char*>(out_.buffer());
            if (convertScalarValue(context_, kind_, data_, length_, outKind_,
                                   buffer ? static_cast<void*>(buffer) : scratch_.text, &n,
                                   static_cast<std::int32_t>(limit), scale_) != 0)
                return 1;
            // Only a text that fit whole loses its zeros: a cut one is not the number's end.
            if (drop && n <= limit && buffer)
                n = dropTrailingZeros(buffer, n, unit_);
            return finishText(n, std::min(n, limit));
        }
        std::size_t n = 0;
        const std::size_t whole = characters != 0 ? characters * unit_ : sizeof scratch_.text;
        if (convertScalarValue(context_, kind_, data_, length_, outKind_, scratch_.text, &n,
                               static_cast<std::int32_t>(whole), scale_) != 0)
            return 1;
        return continuePiece(scratch_.text, std::min(n, whole));
    }

    // Date, time or timestamp text, with the buffer's minimum (in characters) checked first.
    int dateText(int kind, std::size_t minimum)
    {
        const SQLLEN bytes = out_.bufferLength();
        if (bytes < static_cast<SQLLEN>(minimum * unit_))
            return failTooSmall();
        if (kind_ == VK_CHAR || kind_ == VK_WCHAR)
            return textCopy(true);
        // The text's form follows the value's kind: a timestamp of a DATE column is made a date
        // first, and a time keeps its fraction when the column has one.
        context_.mode = CutReport::ByCaller;
        const bool isTime = kind_ == VK_TIME || kind_ == VK_TIME_FRACTION;
        if (kind == VK_TIME && !isTime)
            kind = scale_ > 0 ? VK_TIME_FRACTION : VK_TIME;
        if (kind_ != kind && !(kind == VK_TIME && isTime)) {
            std::size_t n = 0;
            if (convertDateTimeValue(context_, kind_, data_, length_, kind, &scratch_.timestamp, &n, 0, scale_) != 0)
                return 1;
            data_ = &scratch_.timestamp;
            length_ = n;
            kind_ = kind;
        }
        const int scale = kind_ == VK_DATE ? 0 : scale_;
        const std::size_t limit = usable();
        if (statement_.partialSourceOffset == 0) {
            std::size_t n = 0;
            if (convertDateTimeValue(context_, kind_, data_, length_, outKind_, out_.buffer(), &n,
                                     static_cast<std::int32_t>(limit), scale) != 0)
                return 1;
            return finishText(n, std::min(n, limit));
        }
        std::size_t n = 0;
        if (convertDateTimeValue(context_, kind_, data_, length_, outKind_, scratch_.text, &n,
                                 static_cast<std::int32_t>(sizeof scratch_.text), scale) != 0)
            return 1;
        return continuePiece(scratch_.text, n);
    }

    // Upper-case hexadecimal pairs of the bytes from the source offset on, as many whole pairs as
    // the buffer holds; the length is that of the whole remaining text.
    int hexText()
    {
        const std::size_t offset = std::min(statement_.partialSourceOffset, length_);
        const std::size_t remaining = length_ - offset;
        const std::size_t pair = 2 * unit_;
        const std::size_t pairs = std::min(remaining, usable() / pair);
        const auto* in = static_cast<const unsigned char*>(data_) + offset;
        auto* buffer = static_cast<unsigned char*>(out_.buffer());
        if (buffer) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            for (std::size_t i = 0; i < pairs; ++i) {
                const char high = kHex[in[i] >> 4], low = kHex[in[i] & 15];
                if (unit_ == 2) {
                    const char16_t units[2] = {static_cast<char16_t>(high), static_cast<char16_t>(low)};
                    std::memcpy(buffer + i * pair, units, sizeof units);
                } else {
                    buffer[2 * i] = static_cast<unsigned char>(high);
                    buffer[2 * i + 1] = static_cast<unsigned char>(low);
                }
            }
        }
        out_.setResultLength(static_cast<SQLLEN>(remaining * pair));
        out_.terminateAt(pairs * pair, unit_);
        statement_.partialPieceLength = pairs;
        if (pairs < remaining)
            postWarning(kKindTruncated);
        return 0;
    }

    // A GUID is 38 characters in braces: a buffer without room for all of them and the
    // terminator gets 22003, never a text cut inside the value.
    int guidText()
    {
        if (kind_ == VK_CHAR || kind_ == VK_WCHAR)
            return textCopy(true);
        if (kind_ != VK_GUID)
            return failWith(kKindConversionUnsupported);
        if (usable() < kGuidTextLength * unit_)
            return failTooSmall();
        SQLGUID guid;
        std::memcpy(&guid, data_, sizeof guid);
        char text[kGuidTextLength + 1];
        formatGuidText(guid, text);
        auto* buffer = static_cast<unsigned char*>(out_.buffer());
        for (std::size_t i = 0; i < kGuidTextLength; ++i) {
            if (unit_ == 2) {
                const auto c = static_cast<char16_t>(text[i]);
                std::memcpy(buffer + 2 * i, &c, 2);
            } else {
                buffer[i] = static_cast<unsigned char>(text[i]);
            }
        }
        return finishText(kGuidTextLength * unit_, kGuidTextLength * unit_);
    }

    // The length of the whole text, the terminator after what was written, and 01004 when the
    // text was longer than the buffer allows.
    int finishText(std::size_t whole, std::size_t written)
    {
        out_.setResultLength(static_cast<SQLLEN>(whole));
        out_.terminateAt(written, unit_);
        statement_.partialPieceLength = written;
        if (whole > written)
            postWarning(kKindTruncated);
        return 0;
    }

    // A later piece of a text made again whole: from the source offset on.
    int continuePiece(const void* text, std::size_t whole)
    {
        const std::size_t offset = std::min(statement_.partialSourceOffset, whole);
        out_.setValue(static_cast<const char*>(text) + offset, whole - offset, true, unit_);
        statement_.partialPieceLength = out_.written();
        return 0;
    }

    // Text as it is, or re-encoded when its encoding is not the target's. `terminate` for the
    // text C types; SQL_C_BINARY takes the bytes alone.
    int textCopy(bool terminate)
    {
        const bool wideSource = kind_ == VK_WCHAR;
        const ZoTextEncoding from = wideSource ? ZoTextEncoding::Utf16 : sourceEncoding_;
        const ZoTextEncoding to = cType_ == SQL_C_WCHAR ? encoding_.application
            : cType_ == SQL_C_CHAR                      ? encoding_.internal
                                                        : from;
        const int width = terminate ? static_cast<int>(unit_) : 0;
        if (from == to) {
            const std::size_t offset = std::min(statement_.partialSourceOffset, length_);
            out_.setValueSwapped(static_cast<const char*>(data_) + offset, length_ - offset, terminate, width, swap_);
            statement_.partialPieceLength = out_.written();
            return 0;
        }
        ReencodeSides sides;
        sides.sourceWide = wideSource;
        sides.targetWide = cType_ == SQL_C_WCHAR;
        sides.encoding = encoding_;
        sides.encoding.internal = from;
        sides.swap = swap_;
        std::string& cache = statement_.partialConvertedText;
        if (!statement_.partialConverted && statement_.partialSourceOffset == 0) {
            // Straight into the buffer; the text is kept only when it does not fit.
            ZoErrorList* list = currentErrorList();
            const std::size_t before = list ? list->size() : 0;
            ReencodeBuffer direct{out_.buffer(),
                                  out_.bufferLength() > 0 ? static_cast<std::size_t>(out_.bufferLength()) : 0};
            if (!direct.data)
                direct.capacity = 0;
            if (statement_.reencodeTextOut(sides, data_, static_cast<SQLLEN>(length_), direct) != 0)
                return 1;
            if (!direct.cut) {
                out_.setResultLength(static_cast<SQLLEN>(direct.length));
                statement_.partialPieceLength = direct.length;
                return 0;
            }
            while (list && list->size() > before)
                discardLastError();
        }
        if (!statement_.partialConverted) {
            ReencodeBuffer whole;
            if (statement_.reencodeText(sides, data_, static_cast<SQLLEN>(length_), statement_.partialSourceOffset,
                                        whole) != 0)
                return 1;
            try {
                cache.assign(static_cast<const char*>(whole.data), whole.length);
            } catch (const std::bad_alloc&) {
                reportOutOfMemory();
                return 1;
            }
            statement_.partialConverted = true;
            statement_.partialConvertedOffset = 0;
        }
        const std::size_t offset = std::min(statement_.partialConvertedOffset, cache.size());
        out_.setValue(cache.data() + offset, cache.size() - offset, terminate, width);
        statement_.partialPieceLength = out_.written();
        return 0;
    }

    // ---- Other C types

    int toFixed(int target)
    {
        context_.mode = CutReport::AsWarning;
        void* buffer = out_.buffer();
        // The same form on both sides: the bytes as they are.
        if (target == kind_ && numberKindSize(kind_) != 0 && length_ == numberKindSize(kind_)) {
            std::memcpy(buffer, data_, length_);
            out_.setResultLength(static_cast<SQLLEN>(length_));
            return 0;
        }
        std::size_t n = 0;
        if (convertScalarValue(context_, kind_, data_, length_, target, buffer, &n, static_cast<std::int32_t>(size_),
                               scale_) != 0)
            return 1;
        out_.setResultLength(static_cast<SQLLEN>(n));
        return 0;
    }

    int toNumericStruct()
    {
        context_.mode = CutReport::AsWarning;
        // The precision and scale the application gave the column's record for the structure.
        NumericPrecisionScale descriptor{};
        const bool described =
            ard_ && ard_->cType == SQL_C_NUMERIC && ard_->precision >= 1 && ard_->precision <= kNumericStructDigits;
        if (described)
            descriptor = {ard_->precision, ard_->scale};
        std::size_t n = 0;
        if (convertToNumericStruct(context_, kind_, data_, length_, scale_, connection_.options().usePositiveScale,
                                   described ? &descriptor : nullptr, out_.buffer(), &n) != 0)
            return 1;
        out_.setResultLength(static_cast<SQLLEN>(n));
        return 0;
    }

    int toDateTime(int target)
    {
        context_.mode = CutReport::AsWarning;
        int columnKind = 0;
        switch (sqlType_) {
        case SQL_TYPE_DATE: columnKind = VK_DATE; break;
        case SQL_TYPE_TIME: columnKind = VK_TIME; break;
        case SQL_TYPE_TIMESTAMP: columnKind = VK_TIMESTAMP; break;
        default: break;
        }
        if (kind_ == VK_CHAR && columnKind != 0 && columnKind != target) {
            // Text of a date-time column is read as the column's kind, then converted.
            if (convertDateTimeValue(context_, VK_CHAR, data_, length_, columnKind, &scratch_.timestamp, nullptr, 0,
                                     scale_) != 0)
                return 1;
            data_ = &scratch_.timestamp;
            length_ = sizeof scratch_.timestamp;
            kind_ = columnKind;
        }
        std::size_t n = 0;
        if (convertDateTimeValue(context_, kind_, data_, length_, target, out_.buffer(), &n, 0, scale_) != 0)
            return 1;
        out_.setResultLength(static_cast<SQLLEN>(n));
        return 0;
    }

    int toInterval()
    {
        context_.mode = CutReport::AsWarning;
        const int cKind = intervalKindOfType(cType_);
        const int columnKind = intervalKindOfType(sqlType_);
        const int readKind = columnKind != 0 ? columnKind : cKind;
        SQL_INTERVAL_STRUCT read{};
        if (kind_ >= VK_TINYINT && kind_ <= VK_NUMERIC) {
            // A number is a single-field literal: its text between quotes.
            std::size_t n = 0;
            scratch_.text[0] = '\'';
            context_.mode = CutReport::ByCaller;
            if (convertScalarValue(context_, kind_, data_, length_, VK_CHAR, scratch_.text + 1, &n, 200, scale_) != 0)
                return 1;
            context_.mode = CutReport::AsWarning;
            scratch_.text[n + 1] = '\'';
            if (parseIntervalNumberText(context_, readKind, {scratch_.text, n + 2}, read) != 0)
                return 1;
        } else if (kind_ == VK_CHAR) {
            if (parseIntervalLiteral(context_, readKind, {static_cast<const char*>(data_), length_}, read) != 0)
                return 1;
        } else {
            return failWith(kKindConversionUnsupported);
        }
        SQL_INTERVAL_STRUCT result{};
        if (readKind != cKind) {
            if (convertIntervalFields(readKind, read, cKind, result) != 0)
                return 1;
        } else {
            result = read;
        }
        std::memcpy(out_.buffer(), &result, sizeof result);
        out_.setResultLength(sizeof result);
        return 0;
    }

    int toGuid()
    {
        SQLGUID guid;
        if (kind_ == VK_GUID) {
            std::memcpy(&guid, data_, sizeof guid);
        } else if (kind_ == VK_CHAR) {
            ZoErrorList* list = currentErrorList();
            const std::size_t before = list ? list->size() : 0;
            if (parseGuidText({static_cast<const char*>(data_), length_}, guid) != 0) {
                // Text that is no GUID in braces says so, with or without the hex decoder's word.
                if (!list || list->size() == before)
                    postError(kKindInvalidCharacterValue);
                else if (ZoError* last = lastError())
                    last->setStateIndex(kKindInvalidCharacterValue);
                return 1;
            }
        } else {
            return failWith(kKindConversionUnsupported);
        }
        std::memcpy(out_.buffer(), &guid, sizeof guid);
        out_.setResultLength(sizeof guid);
        return 0;
    }

    int toBinary()
    {
        const SQLSMALLINT s = sqlType_;
        const bool textOrBinary = isCharType(s) || isWideType(s) || isBinaryType(s);
        if (textOrBinary || s == SQL_GUID || connection_.isRawBinaryType(s)) {
            // The value's bytes as they are; only text and binary values may come in pieces.
            if (!textOrBinary && length_ > static_cast<std::size_t>(std::max<SQLLEN>(out_.bufferLength(), 0)))
                return failTooSmall();
            return textCopy(false);
        }
        const Image image = binaryImage(s, size_, unsigned_);
        if (image.kind == 0) {
            if (kind_ == VK_CHAR || kind_ == VK_WCHAR)
                return textCopy(false);
            return failWith(kKindConversionUnsupported);
        }
        if (out_.bufferLength() < static_cast<SQLLEN>(image.size))
            return failTooSmall();
        context_.mode = CutReport::AsWarning;
        std::size_t n = 0;
        const int rc = isDateKind(image.kind)
            ? convertDateTimeValue(context_, kind_, data_, length_, image.kind, out_.buffer(), &n, 0, scale_)
            : convertScalarValue(context_, kind_, data_, length_, image.kind, out_.buffer(), &n,
                                 static_cast<std::int32_t>(size_), scale_);
        if (rc != 0)
            return 1;
        out_.setResultLength(static_cast<SQLLEN>(image.size));
        return 0;
    }

    // The buffer cannot hold the value's smallest form.
    static int failTooSmall()
    {
        postErrorMessage(kKindOutOfRange, kMsgBufferTooSmall);
        return 1;
    }

    BaseStatement& statement_;
    BaseConnection& connection_;
    BaseOutString& out_;
    SQLSMALLINT cType_;
    bool appForm_;
    AppEncoding encoding_;
    ConversionContext context_;
    ZoTextEncoding sourceEncoding_;
    SQLSMALLINT sqlType_ = SQL_CHAR;
    SQLULEN size_ = 0;
    int scale_ = 0;
    bool unsigned_ = false;
    const BaseAXDRecord* ard_ = nullptr;
    const void* data_ = nullptr;
    std::size_t length_ = 0;
    int kind_ = VK_BINARY;
    bool swap_ = false;
    int outKind_ = VK_CHAR;
    std::size_t unit_ = 1;
    // Catalog text made narrow; apart from the scratch space, which may be filled from it.
    char narrow_[kNarrowScratch];
    ZoBlock<char> heap_;
    union Scratch {
        SQL_TIMESTAMP_STRUCT timestamp;
        char text[kNumberScratch];
    } scratch_;
};

int convert(BaseStatement& statement, SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out, const void* data,
            std::size_t length, int kind, bool appForm)
{
    ZoErrorList* list = currentErrorList();
    const std::size_t before = list ? list->size() : 0;
    int rc = 1;
    const BaseIRDRecord* ird = statement.ird().irdRecord(static_cast<SQLSMALLINT>(column));
    if (!ird) {
        postError(kKindInvalidNumber);
    } else {
        BaseAXD& ard = statement.ard();
        const BaseAXDRecord* ardRecord = column <= static_cast<SQLUSMALLINT>(ard.count())
            ? ard.axdRecord(static_cast<SQLSMALLINT>(column))
            : nullptr;
        rc = SqlToC(statement, cType, out, appForm).run(*ird, ardRecord, data, length, kind);
    }
    // Every record this conversion posted names the column.
    if (list && list->size() > before)
        for (std::size_t i = before; i < list->size(); ++i) {
            ZoError* record = appendNthErrorText(kMsgColumnSuffix, i);
            if (!record->isStatic()) {
                record->resetParameterCounter();
                record->addIntParam(column);
            }
        }
    return rc;
}
}  // namespace

int convertColumnValue(BaseStatement& statement, SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out,
                       const void* data, std::size_t length, int kind, bool appForm)
{
    return convert(statement, column, cType, out, data, length, kind, appForm);
}

int convertLongColumnValue(BaseStatement& statement, SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out,
                           const void* data, std::size_t length, int kind)
{
    return convert(statement, column, cType, out, data, length, kind, false);
}
