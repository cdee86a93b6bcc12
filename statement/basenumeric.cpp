// statement/basenumeric.cpp
//
// The 128-bit value is worked in unsigned __int128: division by ten gives the digits, and
// multiply-and-add with an overflow test builds the value, with the same results as a
// byte-wise long division and a table of powers of ten. Digits are fitted in a buffer on the
// stack; nothing allocates.
#include "statement/basenumeric.h"

#include <cstring>

#include "resources/tzmessageids.h"
#include "statement/basescalar.h"
#include "statement/baseconvint.h"

namespace {
using U128 = unsigned __int128;

// Turns the 16-byte binary integer of the ODBC numeric structure into decimal digits and back. A
// fetched value is first read into a digit record by the scalar worker; the digits are then copied
// to a work buffer, fitted to what 128 bits can hold, fitted again to a descriptor's precision and
// scale if there is one, and packed into bytes. An application's structure takes the shorter way
// to a digit record. In such a record the value is 0.DIGITS times ten to the exponent, so the
// scale equals the digit count less the exponent.
constexpr char kLargestValue[] = "340282366920938463463374607431768211455";

U128 loadU128(const unsigned char (&value)[16])
{
    // The bytes are stored lowest first, so the loop starts at the last one and shifts it to the
    // top.
    U128 v = 0;
    for (int i = 15; i >= 0; --i)
        v = v << 8 | value[i];
    return v;
}

int outOfRange()
{
    postErrorMessage(kKindOutOfRange, kMsgBufferTooSmall);
    return 1;
}

// 39 digits above 2^128 - 1.
bool exceedsLargest(const char* digits) { return std::memcmp(digits, kLargestValue, kNumericStructDigits) > 0; }

// Room for 80 digits, the zeros a negative scale or the descriptor's scale asks for, and more.
constexpr int kWork = 2 * kMaxNumericDigits + 256;
}  // namespace

std::size_t numericValueToDigits(const unsigned char (&value)[16], char (&text)[kNumericStructDigits + 1]) noexcept
{
    U128 v = loadU128(value);
    char reversed[kNumericStructDigits];
    std::size_t n = 0;
    // The body runs at least once, so zero gives "0". Digits come out lowest first and are turned
    // round afterwards; the largest value has 39 digits, which just fills the buffer.
    do {
        reversed[n++] = static_cast<char>('0' + static_cast<unsigned>(v % 10));
        v /= 10;
    } while (v != 0);
    for (std::size_t i = 0; i < n; ++i)
        text[i] = reversed[n - 1 - i];
    text[n] = '\0';
    return n;
}

int digitsToNumericValue(const char* digits, std::size_t count, unsigned char (&value)[16]) noexcept
{
    constexpr U128 kMax = ~U128{0};
    U128 v = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned d = static_cast<unsigned>(digits[i] - '0');
        // The test precedes the multiplication because unsigned arithmetic would wrap silently: v
        // * 10 + d fits exactly when v is not above (kMax - d) / 10. The characters themselves are
        // not checked and must be digits.
        if (v > (kMax - d) / 10)
            return outOfRange();
        v = v * 10 + d;
    }
    // Reached only when all digits fit, so a failure leaves `value` unchanged.
    for (int i = 0; i < 16; ++i, v >>= 8)
        value[i] = static_cast<unsigned char>(v);
    return 0;
}

void numericStructToDigits(const SQL_NUMERIC_STRUCT& value, const int* descriptorScale, NumericDigits& digits) noexcept
{
    char text[kNumericStructDigits + 1];
    const std::size_t n = numericValueToDigits(value.val, text);
    const int scale = descriptorScale ? *descriptorScale : value.scale;
    std::memcpy(digits.digits, text, n);
    digits.digitCount = static_cast<std::int16_t>(n);
    // The exponent counts from the front of the digits, so removing trailing zeros below does not
    // change it. Value 12500 with scale 3 has five digits and exponent 2; it ends as "125" with
    // exponent 2, which is 12.5.
    digits.exponent = static_cast<std::int16_t>(static_cast<int>(n) - scale);
    // Sign 0 in the structure means negative. Zero gets neither a minus nor a scale-dependent
    // exponent, so there is just one record for it.
    digits.negative = value.sign == 0 && !(n == 1 && text[0] == '0');
    digits.approximate = 0;
    if (n == 1 && text[0] == '0')
        digits.exponent = 1;
    // Trailing zeros of the value are not significant digits.
    while (digits.digitCount > 1 && digits.digits[digits.digitCount - 1] == '0')
        --digits.digitCount;
}

int digitsToNumericStruct(const NumericDigits& source, bool usePositiveScale, const NumericPrecisionScale* descriptor,
                          SQL_NUMERIC_STRUCT& value) noexcept
{
    char work[kWork];
    int count = source.digitCount;
    std::memcpy(work, source.digits, static_cast<std::size_t>(count));
    const bool zero = count == 1 && work[0] == '0';
    int precision = count;
    // Negative when the number ends in zeros the record does not hold: 1200 is "12" with exponent
    // 4, so the scale is -2.
    int scale = zero ? 0 : count - source.exponent;

    if (usePositiveScale && scale < 0) {
        // Writes the missing zeros out to bring the scale to 0: "12" with scale -2 becomes "1200".
        // The length is checked before the buffer is filled.
        const int zeros = -scale;
        precision += zeros;
        if (precision > kNumericStructDigits)
            return outOfRange();
        std::memset(work + count, '0', static_cast<std::size_t>(zeros));
        count += zeros;
        // Both strings have 39 digits here, so comparing them byte by byte orders them as numbers.
        if (precision == kNumericStructDigits && exceedsLargest(work))
            return outOfRange();
        scale = 0;
    } else if (scale > precision) {
        // Leading zeros after the point become digits of the value's own.
        const int z = scale - precision;
        // The first significant digit lies behind all 39 places, so the value becomes a plain 0
        // with a warning.
        if (z >= kNumericStructDigits) {
            work[0] = '0';
            count = precision = 1;
            scale = 0;
            postWarning(kKindFractionTruncated);
        } else {
            const int kept = count < kNumericStructDigits - z ? count : kNumericStructDigits - z;
            if (kept < count)
                postWarning(kKindFractionTruncated);
            // 0.005 arrives as "5" with scale 3, so z is 2 and the work text becomes "005" with
            // precision and scale 3. The digits move before the zeros are written because both use
            // the same buffer; only those that still fit in 39 places are kept.
            std::memmove(work + z, work, static_cast<std::size_t>(kept));
            std::memset(work, '0', static_cast<std::size_t>(z));
            count = precision = scale = z + kept;
        }
    } else if (precision >= kNumericStructDigits) {
        const int integerDigits = precision - scale;
        // Only fraction digits may be given up; an integer part that does not fit is an error.
        if (integerDigits > kNumericStructDigits || (integerDigits == kNumericStructDigits && exceedsLargest(work)))
            return outOfRange();
        scale -= count - kNumericStructDigits;
        count = precision = kNumericStructDigits;
        if (exceedsLargest(work)) {
            // The first 39 digits may still exceed 2^128 - 1, and then one more fraction digit
            // goes. With 45 digits and scale 10, the scale is 4 after the first cut and 3 after
            // this one.
            if (scale <= 0)
                return outOfRange();
            --scale;
            count = precision = kNumericStructDigits - 1;
        }
        postWarning(kKindFractionTruncated);
    }

    if (descriptor) {
        // Compares the places before the point. Zero is exempt because it needs none.
        if (!zero && precision - scale > descriptor->precision - descriptor->scale)
            return outOfRange();
        if (scale > descriptor->scale) {
            const int drop = scale - descriptor->scale;
            bool lost = false;
            // 12.345 for a descriptor scale of 1 drops two digits and leaves 123; the warning is
            // posted only if a dropped digit was not zero. When more digits go than there are, the
            // count is 0 and the packed value is 0.
            for (int i = count - drop < 0 ? 0 : count - drop; i < count; ++i)
                lost |= work[i] != '0';
            count = count > drop ? count - drop : 0;
            if (lost)
                postWarning(kKindFractionTruncated);
        } else if (scale < descriptor->scale) {
            // A larger descriptor scale is met with zeros: 12.5 for scale 3 is stored as 12500.
            const int pad = descriptor->scale - scale;
            if (count + pad > kWork)
                return outOfRange();
            std::memset(work + count, '0', static_cast<std::size_t>(pad));
            count += pad;
        }
        precision = descriptor->precision;
        scale = descriptor->scale;
    }
    // Precision and scale are narrowed to one byte each, so their ranges are checked before the
    // casts.
    if (precision < 0 || precision > 255 || scale < -128 || scale > 127)
        return outOfRange();
    SQL_NUMERIC_STRUCT out{};
    if (digitsToNumericValue(work, static_cast<std::size_t>(count), out.val))
        return 1;
    out.precision = static_cast<SQLCHAR>(precision);
    out.scale = static_cast<SQLSCHAR>(scale);
    out.sign = source.negative && !zero ? 0 : 1;
    value = out;
    return 0;
}

int convertToNumericStruct(const ConversionContext& context, int sourceKind, const void* data, std::size_t length,
                           int scale, bool usePositiveScale, const NumericPrecisionScale* descriptor, void* target,
                           std::size_t* resultLength) noexcept
{
    NumericDigits digits;
    // Set before the call because the numeric writer reads this field from its target: 1 asks for
    // the digits as they are, without fitting them to a precision and scale. The fitting is done
    // by the next step.
    digits.approximate = 1;
    if (convertScalarValue(context, sourceKind, data, length, VK_NUMERIC, &digits, nullptr, kMaxNumericDigits, scale))
        return 1;
    SQL_NUMERIC_STRUCT value;
    if (digitsToNumericStruct(digits, usePositiveScale, descriptor, value))
        return 1;
    storeValue(target, value);
    if (resultLength)
        *resultLength = sizeof value;
    return 0;
}
