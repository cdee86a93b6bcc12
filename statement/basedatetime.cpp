// statement/basedatetime.cpp
//
// The parsers work on narrow and UTF-16 text alike (one template over the character type), by
// position and without copying, so a fetched DATETIME text becomes a structure with no
// allocation. Fraction digits beyond the ninth are never scaled (that overflowed): they are
// read as a cut. A year outside 1 to 9999 is refused before it is written as text, because the
// text forms and their lengths have four year digits.
#include "statement/basedatetime.h"

#include <time.h>

#include "foundation/zotext.h"
#include "statement/basescalar.h"
#include "statement/baseconvint.h"

namespace {

// Converts date, time and timestamp values between text, the ODBC structures and each other,
// handing pairs it does not cover to convertScalarValue. convertDateTimeValue picks the path: a
// structure going to text passes through timestampOf and writeText; text going to a structure is
// trimmed, parsed by readText and stored by storeStructure; structure to structure needs only
// timestampOf and storeStructure. SQL_TIMESTAMP_STRUCT is the common form between reading and
// writing, with zeros or today's date in the parts the source lacks. Nothing is kept between
// calls; the ODBC version, direction, cut policy and clock come from the ConversionContext.
template <class Ch>
using View = std::basic_string_view<Ch>;

constexpr bool isAsciiSpace(unsigned c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
constexpr bool isAsciiPunct(unsigned c)
{
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// Positions past the end read as 0, which matches no digit, space or separator, so shape tests may
// look at fixed positions before the length is known. The unsigned cast keeps bytes from 0x80 up
// from turning into huge values by sign extension.
template <class Ch>
unsigned unitAt(View<Ch> text, std::size_t i)
{
    return i < text.size() ? static_cast<unsigned>(static_cast<std::make_unsigned_t<Ch>>(text[i])) : 0u;
}

// An unsigned number of fixed positions, read as the foundation's number readers do: white space
// and "+" signs before the digits, white space after them, no digits is 0.
template <class Ch>
bool readField(View<Ch> text, std::size_t from, std::size_t to, unsigned& value)
{
    // Reading stops at the first unit that does not fit, and the field counts only if that point
    // is `to`. For width 2, " 9" and "9 " give 9, two blanks give 0, and "1x" fails. Fields are at
    // most four wide here, so the value cannot overflow.
    std::size_t i = from;
    while (i < to && (isAsciiSpace(unitAt(text, i)) || unitAt(text, i) == '+'))
        ++i;
    value = 0;
    for (; i < to && unitAt(text, i) >= '0' && unitAt(text, i) <= '9'; ++i)
        value = value * 10 + (unitAt(text, i) - '0');
    while (i < to && isAsciiSpace(unitAt(text, i)))
        ++i;
    return i == to && to <= text.size();
}

// The same malformed text is reported by ODBC version: invalid character value for ODBC 3
// applications, datetime overflow for older ones.
std::uint16_t formatErrorKind(const ConversionContext& context)
{
    return context.odbc3() ? kKindInvalidCharacterValue : kKindDatetimeOverflow;
}

// Reads only positions 0 to 9. The units at 4 and 7 are not examined, so 2009/03/01 reads like
// 2009-03-01, and anything after the tenth character is the caller's concern. A blank month or day
// field reads as 0 and is then refused by isValidDate. `date` is written only on success.
template <class Ch>
int parseDate(const ConversionContext& context, View<Ch> text, SQL_DATE_STRUCT& date)
{
    unsigned year = 0, month = 0, day = 0;
    if (text.size() < 10 || !readField(text, 0, 4, year) || !readField(text, 5, 7, month) ||
        !readField(text, 8, 10, day) ||
        !isValidDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)))
        return failWith(formatErrorKind(context));
    date = {static_cast<SQLSMALLINT>(year), static_cast<SQLUSMALLINT>(month), static_cast<SQLUSMALLINT>(day)};
    return 0;
}

// The time of `text`; `tooLong` tells whether fraction digits beyond the ninth were not zero.
// No warning is posted here.
template <class Ch>
int parseTime(const ConversionContext& context, View<Ch> text, TimeFraction& time, bool keepFraction, bool& tooLong)
{
    // Midnight may come from blank fields, since 0 is a valid hour, minute and second. The upper
    // bound for seconds is the context's, not a fixed 59.
    unsigned hour = 0, minute = 0, second = 0;
    tooLong = false;
    if (text.size() < 8 || !readField(text, 0, 2, hour) || hour > 23 || !readField(text, 3, 5, minute) ||
        minute >= 60 || !readField(text, 6, 8, second) || second > context.maxSecond)
        return failWith(formatErrorKind(context));
    // The whole seconds are stored before the rest is looked at, because the lenient return below
    // relies on them being there already.
    time = {static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute), static_cast<std::uint16_t>(second),
            0};
    if (text.size() == 8)
        return 0;
    // Any ASCII punctuation or white space may stand before the fraction, so 12:30:45,5 is
    // accepted as well as 12:30:45.5. A separator with no digits after it is well formed and gives
    // fraction 0.
    bool wellFormed = isAsciiPunct(unitAt(text, 8)) || isAsciiSpace(unitAt(text, 8));
    for (std::size_t i = 9; wellFormed && i < text.size(); ++i)
        wellFormed = unitAt(text, i) >= '0' && unitAt(text, i) <= '9';
    // When the target has no fraction, a malformed tail is ignored and the time stands with
    // fraction 0; when the fraction is wanted, the same tail is an error.
    if (!wellFormed)
        return keepFraction ? failWith(formatErrorKind(context)) : 0;
    std::uint32_t fraction = 0;
    std::size_t digits = 0;
    // Nine digits are at most 999999999, which fits 32 bits. Later digits only set `tooLong`, and
    // only when not zero, so 0.1000000000 is not a cut.
    for (std::size_t i = 9; i < text.size(); ++i, ++digits) {
        if (digits < 9)
            fraction = fraction * 10 + (unitAt(text, i) - '0');
        else if (unitAt(text, i) != '0')
            tooLong = true;
    }
    // Pads to nanoseconds: ".5" gives 5 after one digit, and eight more factors of ten make it
    // 500000000.
    for (; digits < 9; ++digits)
        fraction *= 10;
    time.fraction = fraction;
    return 0;
}

// Adds the reporting that parseTime leaves out. Warnings are posted here directly, whatever
// context.mode says, so a caller must not report the same loss again.
template <class Ch>
int parsePublicTime(const ConversionContext& context, View<Ch> text, TimeFraction& time, int targetKind)
{
    bool tooLong = false;
    const bool keep = targetKind == VK_TIME_FRACTION;
    if (parseTime(context, text, time, keep, tooLong))
        return 1;
    if (tooLong) {
        // Lost digits beyond the ninth fail only for an ODBC 3 application sending to the server;
        // in the other cases they are a warning and the first nine digits stand.
        if (context.toServer() && context.odbc3())
            return failWith(kKindDatetimeOverflow);
        postWarning(kKindFractionTruncated);
    }
    // Only VK_TIME_FRACTION keeps the fraction. For another target, 12:30:45.5 becomes 12:30:45
    // with a warning, while 12:30:45.0 loses nothing and stays silent.
    if (!keep && time.fraction != 0) {
        time.fraction = 0;
        postWarning(kKindFractionTruncated);
    }
    return 0;
}

// A timestamp whose date comes from `dateText` (10 characters) and whose time is `timeText`, for
// a text of `length` characters in all.
template <class Ch>
int parseTimestampParts(const ConversionContext& context, View<Ch> dateText, View<Ch> timeText, std::size_t length,
                        SQL_TIMESTAMP_STRUCT& ts)
{
    // Nine characters cannot hold a full date; ten can, and then the time is midnight.
    if (length <= 9)
        return failWith(formatErrorKind(context));
    // A date, a separator, a time, a point and nine digits take 10 + 1 + 8 + 1 + 9 = 29
    // characters, so from 30 on there is a tenth fraction digit. The length alone decides, even if
    // the extra digits are zeros, and `tooLong` is not consulted.
    if (length >= 30 && context.toServer() && context.odbc3())
        return failWith(kKindDatetimeOverflow);
    SQL_DATE_STRUCT date;
    if (parseDate(context, dateText, date))
        return 1;
    TimeFraction time{};
    bool tooLong = false;
    if (timeText.size() < 8) {
        // A short text lies over midnight: 2009-03-01 10 is 10:00:00.
        Ch overlay[8] = {'0', '0', ':', '0', '0', ':', '0', '0'};
        // Partial fields fill from the left: "10:3" over "00:00:00" gives 10:30:00. An empty time
        // text leaves midnight.
        for (std::size_t i = 0; i < timeText.size(); ++i)
            overlay[i] = timeText[i];
        if (parseTime(context, View<Ch>(overlay, 8), time, true, tooLong))
            return 1;
    } else if (parseTime(context, timeText, time, true, tooLong)) {
        return 1;
    }
    // ODBC 3 sending to the server has already failed above, so this warns ODBC 3 applications on
    // fetch and older ones on sending; an older application that fetches gets no warning.
    if (length >= 30 && context.odbc3() != context.toServer())
        postWarning(kKindFractionTruncated);
    ts = {date.year, date.month, date.day, time.hour, time.minute, time.second, time.fraction};
    return 0;
}

// The time starts at position 11, and the unit at position 10 is not examined, so a blank or a "T"
// between date and time is equally accepted. Both substr calls are bounded by the size, so short
// text reaches the length check instead of throwing.
template <class Ch>
int parseTimestamp(const ConversionContext& context, View<Ch> text, SQL_TIMESTAMP_STRUCT& ts)
{
    const View<Ch> timeText = text.size() > 11 ? text.substr(11) : View<Ch>();
    return parseTimestampParts(context, text.substr(0, text.size() < 10 ? text.size() : 10), timeText, text.size(), ts);
}

// Tests only the separators, not the digits, so a matching text can still fail to parse.
template <class Ch>
bool timeShape(View<Ch> text)
{
    return text.size() >= 8 && unitAt(text, 2) == ':' && unitAt(text, 5) == ':' &&
        (text.size() == 8 || unitAt(text, 8) == '.');
}

// Position 16 must be a colon, so a match has at least 17 characters. Seconds may be incomplete:
// "2009-03-01 10:30:" matches and the midnight overlay then completes it to 10:30:00.
template <class Ch>
bool timestampShape(View<Ch> text)
{
    return text.size() > 10 && unitAt(text, 13) == ':' && unitAt(text, 16) == ':' &&
        (text.size() <= 19 || unitAt(text, 19) == '.');
}

// ---- Text sources

struct Parsed {
    int kind = 0;  // VK_DATE, VK_TIME_FRACTION or VK_TIMESTAMP
    SQL_TIMESTAMP_STRUCT ts{};
    // Set when a part that is not zero was dropped for the target and nothing has been posted yet;
    // convertDateTimeValue then reports it.
    bool cut = false;
};

bool timeIsZero(const SQL_TIMESTAMP_STRUCT& ts) { return ts.hour == 0 && ts.minute == 0 && ts.second == 0; }

// Fills p.ts from trimmed text, choosing the parser by length and separators. Parts the target
// does not have are left as zeros or marked through p.cut.
template <class Ch>
int readText(const ConversionContext& context, View<Ch> text, int targetKind, Parsed& p)
{
    switch (targetKind) {
    case VK_DATE:
        if (text.size() == 10) {
            SQL_DATE_STRUCT date;
            if (parseDate(context, text, date))
                return 1;
            p.ts = {date.year, date.month, date.day, 0, 0, 0, 0};
            return 0;
        }
        // Anything but ten characters must be a timestamp; shorter text is refused by the length
        // check there.
        if (parseTimestamp(context, text, p.ts))
            return 1;
        // Midnight is no loss: 2009-03-01 00:00:00 becomes a date silently, while 2009-03-01
        // 00:00:00.5 counts as cut.
        p.cut = !timeIsZero(p.ts) || p.ts.fraction != 0;
        return 0;
    case VK_TIME:
    case VK_TIME_FRACTION: {
        TimeFraction time{};
        if (timeShape(text)) {
            // p.cut stays false on this path because parsePublicTime posts its own warnings;
            // setting it too would report one loss twice.
            if (parsePublicTime(context, text, time, targetKind))
                return 1;
        } else if (timestampShape(text)) {
            if (parseTimestamp(context, text, p.ts))
                return 1;
            time = {p.ts.hour, p.ts.minute, p.ts.second, p.ts.fraction};
            // Dropping the date part is not counted as a cut; only a fraction that is not zero is.
            if (targetKind == VK_TIME && time.fraction != 0) {
                p.cut = true;
                time.fraction = 0;
            }
        } else {
            return failWith(formatErrorKind(context));
        }
        p.ts = {0, 0, 0, time.hour, time.minute, time.second, time.fraction};
        return 0;
    }
    default:  // VK_TIMESTAMP
        if (text.size() == 10) {
            SQL_DATE_STRUCT date;
            if (parseDate(context, text, date))
                return 1;
            p.ts = {date.year, date.month, date.day, 0, 0, 0, 0};
            return 0;
        }
        if (!timeShape(text))
            return parseTimestamp(context, text, p.ts);
        {
            // A time alone is read as on a fixed day ("2002-05-15 " and the time), then dated today.
            static constexpr Ch kDay[10] = {'2', '0', '0', '2', '-', '0', '5', '-', '1', '5'};
            // The 11 stands for the ten date characters and a separator, so the 30 character limit
            // still falls on the tenth fraction digit: a time with nine digits has 18 characters
            // and counts as 29.
            if (parseTimestampParts(context, View<Ch>(kDay, 10), text, 11 + text.size(), p.ts))
                return 1;
            int year = 0, month = 0, day = 0;
            contextToday(context, year, month, day);
            p.ts.year = static_cast<SQLSMALLINT>(year);
            p.ts.month = static_cast<SQLUSMALLINT>(month);
            p.ts.day = static_cast<SQLUSMALLINT>(day);
        }
        return 0;
    }
}

// ---- Text targets

void twoDigits(char* out, unsigned v)
{
    if (v >= 100) {
        out[0] = out[1] = '*';
        return;
    }
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
}

void fourDigits(char* out, unsigned v)
{
    if (v > 9999) {
        for (int i = 0; i < 4; ++i)
            out[i] = '*';
        return;
    }
    for (int i = 3; i >= 0; --i, v /= 10)
        out[i] = static_cast<char>('0' + v % 10);
}

// Takes a 64-bit value so that an unsigned 32-bit fraction arrives unchanged; anything from
// 1000000000 up would need a tenth digit. Leading zeros are kept: 5000000 is written 005000000.
void nineDigits(char* out, std::int64_t v)
{
    if (v >= 1000000000) {
        for (int i = 0; i < 9; ++i)
            out[i] = '*';
        return;
    }
    auto u = static_cast<std::uint32_t>(v <= 0 ? 0 : v);
    for (int i = 8; i >= 0; --i, u /= 10)
        out[i] = static_cast<char>('0' + u % 10);
}

std::size_t formatDate(char* out, const SQL_TIMESTAMP_STRUCT& ts)
{
    fourDigits(out, static_cast<unsigned>(ts.year));
    out[4] = '-';
    twoDigits(out + 5, ts.month);
    out[7] = '-';
    twoDigits(out + 8, ts.day);
    return 10;
}

// Returns the length used, not the characters touched: all nine digits are written, so `out` needs
// 18 characters at any scale above 0. Fraction 123456789 at scale 3 returns 12, which ends the
// text at ".123" by cutting, not rounding.
std::size_t formatTime(char* out, const SQL_TIMESTAMP_STRUCT& ts, bool withFraction, int scale)
{
    twoDigits(out, ts.hour);
    out[2] = ':';
    twoDigits(out + 3, ts.minute);
    out[5] = ':';
    twoDigits(out + 6, ts.second);
    if (!withFraction || scale <= 0)
        return 8;
    out[8] = '.';
    nineDigits(out + 9, ts.fraction);
    return 9 + static_cast<std::size_t>(scale);
}

// `limit` is the target's size in bytes and no terminator is written. The text is built narrow
// first, then copied or widened as far as it fits.
int writeText(const ConversionContext& context, int sourceKind, const SQL_TIMESTAMP_STRUCT& ts, int targetKind,
              void* target, std::size_t* resultLength, std::int32_t limit, int scale)
{
    if (scale < 0)
        scale = 0;
    if (scale > 9)
        scale = 9;
    // A source that is only a time skips this check, because its date is never written.
    if ((sourceKind == VK_DATE || sourceKind == VK_TIMESTAMP) && (ts.year < 1 || ts.year > 9999))
        return failWith(kKindDatetimeOverflow);
    // The longest text is a timestamp with nine fraction digits, 29 characters.
    char text[32];
    std::size_t length = 0, minimum = 0;
    switch (sourceKind) {
    case VK_DATE:
        length = formatDate(text, ts);
        // `minimum` is the part that may not be cut: losing fraction digits is a truncation, but
        // losing a part of the date or the whole seconds is an error.
        minimum = 10;
        break;
    case VK_TIME:
    case VK_TIME_FRACTION:
        length = formatTime(text, ts, sourceKind == VK_TIME_FRACTION, scale);
        minimum = 8;
        break;
    default:
        length = formatDate(text, ts);
        text[length++] = ' ';
        length += formatTime(text + length, ts, true, scale);
        minimum = 19;
        break;
    }
    const std::size_t unit = isWideTextKind(targetKind) ? 2 : 1;
    // A wide target of 40 bytes has room for 20 characters. A zero or negative limit gives no room
    // and so fails the check below.
    const std::size_t room = limit > 0 ? static_cast<std::size_t>(limit) / unit : 0;
    if (room < minimum)
        return failWith(context.toServer() && context.odbc3() ? kKindStringTooLong : kKindOutOfRange);
    const std::size_t written = length < room ? length : room;
    if (unit == 2) {
        auto* out = static_cast<char16_t*>(target);
        for (std::size_t i = 0; i < written; ++i)
            storeValue(out + i, static_cast<char16_t>(text[i]));
    } else {
        std::memcpy(target, text, written);
    }
    std::size_t reported = length;
    if (written < length) {
        // When the caller reports the cut it needs the full length to see it; otherwise the length
        // is what was stored. A timestamp of 26 characters cut to 20 reports 26 in the first case
        // and 20 in the second.
        if (context.mode != CutReport::ByCaller)
            reported = written;
        if (reportCut(context, true))
            return 1;
    }
    if (resultLength)
        *resultLength = reported * unit;
    return 0;
}

// ---- Structures

int storeStructure(const SQL_TIMESTAMP_STRUCT& ts, int targetKind, void* target, std::size_t* resultLength)
{
    std::size_t size = 0;
    switch (targetKind) {
    case VK_DATE: {
        const SQL_DATE_STRUCT date{ts.year, ts.month, ts.day};
        storeValue(target, date);
        size = sizeof date;
        break;
    }
    case VK_TIME: {
        const SQL_TIME_STRUCT time{ts.hour, ts.minute, ts.second};
        storeValue(target, time);
        size = sizeof time;
        break;
    }
    case VK_TIME_FRACTION: {
        const TimeFraction time{ts.hour, ts.minute, ts.second, ts.fraction};
        storeValue(target, time);
        size = sizeof time;
        break;
    }
    default:
        storeValue(target, ts);
        size = sizeof ts;
        break;
    }
    if (resultLength)
        *resultLength = size;
    return 0;
}

bool isDateTimeKind(int kind)
{
    return kind == VK_DATE || kind == VK_TIME || kind == VK_TIMESTAMP || kind == VK_TIME_FRACTION;
}

// A structure source as a timestamp; a time gets today's date.
SQL_TIMESTAMP_STRUCT timestampOf(const ConversionContext& context, int kind, const void* data, int targetKind)
{
    SQL_TIMESTAMP_STRUCT ts{};
    switch (kind) {
    case VK_DATE: {
        const auto date = loadValue<SQL_DATE_STRUCT>(data);
        ts.year = date.year;
        ts.month = date.month;
        ts.day = date.day;
        break;
    }
    case VK_TIME:
    case VK_TIME_FRACTION: {
        if (kind == VK_TIME) {
            const auto time = loadValue<SQL_TIME_STRUCT>(data);
            ts.hour = time.hour;
            ts.minute = time.minute;
            ts.second = time.second;
        } else {
            const auto time = loadValue<TimeFraction>(data);
            ts.hour = time.hour;
            ts.minute = time.minute;
            ts.second = time.second;
            ts.fraction = time.fraction;
        }
        // Only a timestamp target needs a date. Text output also asks for VK_TIMESTAMP, but
        // writeText leaves the date of a time source unwritten.
        if (targetKind == VK_TIMESTAMP) {
            int year = 0, month = 0, day = 0;
            contextToday(context, year, month, day);
            ts.year = static_cast<SQLSMALLINT>(year);
            ts.month = static_cast<SQLUSMALLINT>(month);
            ts.day = static_cast<SQLUSMALLINT>(day);
        }
        break;
    }
    default: ts = loadValue<SQL_TIMESTAMP_STRUCT>(data); break;
    }
    return ts;
}

// Returns a view into the same characters, so the caller's buffer must outlive it.
template <class Ch>
View<Ch> trimmed(const ConversionContext& context, View<Ch> text, int kind)
{
    // Text that begins and ends with a visible ASCII character other than "@" (the second byte of
    // a double-byte space) has nothing to trim; fetched DATETIME text always has that shape.
    auto visible = [](unsigned c) { return c > 0x20 && c < 0x7F && c != '@'; };
    if (!text.empty() && visible(unitAt(text, 0)) && visible(unitAt(text, text.size() - 1)))
        return text;
    if constexpr (sizeof(Ch) == 1) {
        // Text of kind VK_APP_UTF8 is measured as UTF-8 whatever narrow encoding the context
        // names.
        const ZoTextEncoding mode = kind == VK_APP_UTF8 ? ZoTextEncoding::Utf8 : context.narrow;
        const std::size_t end = trimmedLength(text, mode);
        // For text that is all blanks `end` is 0; leaving `begin` at 0 too keeps the unsigned `end
        // - begin` from wrapping.
        const std::size_t begin = end == 0 ? 0 : skipSpaces(text, mode);
        return text.substr(begin, end - begin);
    } else {
        const std::size_t end = trimmedLengthW(text);
        std::size_t begin = 0;
        while (begin < end && isSpaceCharW(text, begin))
            ++begin;
        return text.substr(begin, end - begin);
    }
}

}  // namespace

// A clock supplied by the context takes precedence; otherwise the day is the current one in the
// process's local time zone.
void contextToday(const ConversionContext& context, int& year, int& month, int& day) noexcept
{
    if (context.today) {
        context.today(year, month, day);
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // The tm structure counts years from 1900 and months from 0.
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
}

// Uses the Gregorian leap rule for all years: 2000 has a February 29, 1900 has not.
bool isValidDate(int year, int month, int day) noexcept
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    if (day == 31 && (month == 4 || month == 6 || month == 9 || month == 11))
        return false;
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return day <= (leap ? 29 : 28);
    }
    return true;
}

// Posts the same kind of error for every ODBC version, unlike parseDate, which chooses by version.
int validateDate(int year, int month, int day) noexcept
{
    return isValidDate(year, month, day) ? 0 : failWith(kKindDatetimeFormat);
}

// The text is not trimmed here, so a leading blank shifts every field; characters after the tenth
// are ignored.
int parseDateText(const ConversionContext& context, std::string_view text, SQL_DATE_STRUCT& date) noexcept
{
    return parseDate(context, text, date);
}

int parseTimeText(const ConversionContext& context, std::string_view text, TimeFraction& time, int targetKind) noexcept
{
    return parsePublicTime(context, text, time, targetKind);
}

int parseTimestampText(const ConversionContext& context, std::string_view text, SQL_TIMESTAMP_STRUCT& ts) noexcept
{
    return parseTimestamp(context, text, ts);
}

bool isTimeText(std::string_view text) noexcept { return timeShape(text); }
bool isTimestampText(std::string_view text) noexcept { return timestampShape(text); }

// Returns 0, or 1 after an error was posted. For structure sources `length` is not used here
// except when the scalar worker takes over, and `limit` and `scale` matter only for text targets
// and that worker.
int convertDateTimeValue(const ConversionContext& context, int sourceKind, const void* data, std::size_t length,
                         int targetKind, void* target, std::size_t* resultLength, std::int32_t limit,
                         int scale) noexcept
{
    if (isDateTimeKind(sourceKind) && isTextKind(targetKind))
        return writeText(context, sourceKind, timestampOf(context, sourceKind, data, VK_TIMESTAMP), targetKind, target,
                         resultLength, limit, scale);
    // Must follow the text case above: what remains for this function has a date or time target
    // and a text, date or time source. Text to text goes to the scalar worker too.
    if (!isDateTimeKind(targetKind) || !(isDateTimeKind(sourceKind) || isTextKind(sourceKind)))
        return convertScalarValue(context, sourceKind, data, length, targetKind, target, resultLength, limit, scale);

    Parsed p;
    if (isTextKind(sourceKind)) {
        int rc = 0;
        if (isWideTextKind(sourceKind)) {
            // The length is in bytes, so it is halved for UTF-16 units.
            const View<char16_t> text(static_cast<const char16_t*>(data), length / 2);
            rc = readText(context, trimmed(context, text, sourceKind), targetKind, p);
        } else {
            const View<char> text(static_cast<const char*>(data), length);
            rc = readText(context, trimmed(context, text, sourceKind), targetKind, p);
        }
        if (rc)
            return 1;
    } else {
        // A time has no date and a date no time: those meet as numbers, as any other kind does.
        const bool timeSource = sourceKind == VK_TIME || sourceKind == VK_TIME_FRACTION;
        if ((timeSource && targetKind == VK_DATE) ||
            (sourceKind == VK_DATE && targetKind != VK_DATE && targetKind != VK_TIMESTAMP))
            return convertScalarValue(context, sourceKind, data, length, targetKind, target, resultLength, limit,
                                      scale);
        p.ts = timestampOf(context, sourceKind, data, targetKind);
        // A timestamp at exactly midnight becomes a date without loss. The date dropped when a
        // timestamp becomes a time is not counted as a loss either.
        const bool timeLost =
            targetKind == VK_DATE && sourceKind == VK_TIMESTAMP && (!timeIsZero(p.ts) || p.ts.fraction);
        const bool fractionLost = targetKind == VK_TIME && sourceKind != VK_TIME && p.ts.fraction != 0;
        if (timeLost || fractionLost) {
            // Structures sent by an ODBC 3 application fail here with datetime overflow; losses
            // found in text carry p.cut straight to reportCut, which chooses its own error.
            if (context.toServer() && context.odbc3())
                return failWith(kKindDatetimeOverflow);
            p.cut = true;
        }
    }
    // Reporting comes before storing, so a cut that fails leaves the target and its length
    // untouched.
    if (p.cut && reportCut(context, false))
        return 1;
    return storeStructure(p.ts, targetKind, target, resultLength);
}
