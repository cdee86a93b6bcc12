// testserver/tsfunctions.cpp
//
// The Informix functions over the server's storage forms: DATE is "YYYY-MM-DD" (or a day number
// where a value is an integer), DATETIME the text of its fields from YEAR on, INTERVAL an integer
// count of months or of 10 microseconds. Each function answers NULL for a NULL argument.
#include "testserver/tsfunctions.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "testserver/tscodes.h"
#include "testserver/tstime.h"

namespace ifxtest {

namespace {

void fail(sqlite3_context* context, std::int16_t sqlcode)
{
    std::string message = "ifx:" + std::to_string(sqlcode);
    sqlite3_result_error(context, message.c_str(), -1);
}

bool anyNull(int argc, sqlite3_value** argv)
{
    for (int k = 0; k < argc; ++k)
        if (sqlite3_value_type(argv[k]) == SQLITE_NULL)
            return true;
    return false;
}

std::string textOf(sqlite3_value* v)
{
    const unsigned char* s = sqlite3_value_text(v);
    return s ? std::string(reinterpret_cast<const char*>(s), static_cast<std::size_t>(sqlite3_value_bytes(v))) : "";
}

// The day number of a DATE, of a DATETIME's date part, or of a day count given as a number.
bool dayOf(sqlite3_value* v, std::int64_t& day)
{
    int type = sqlite3_value_type(v);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        day = sqlite3_value_int64(v);
        return true;
    }
    std::string s = textOf(v);
    if (s.size() > 10 && s[10] == ' ')
        s.resize(10);
    return parseDate(s, day);
}

void dateField(sqlite3_context* context, int argc, sqlite3_value** argv, int which)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(context);
    std::int64_t day = 0;
    if (!dayOf(argv[0], day))
        return fail(context, sqlcode::BadDateTime);
    std::int64_t year = 0;
    int month = 0, dayOfMonth = 0;
    civilDate(day, year, month, dayOfMonth);
    switch (which) {
    case 0: return sqlite3_result_int64(context, year);
    case 1: return sqlite3_result_int64(context, month);
    case 2: return sqlite3_result_int64(context, dayOfMonth);
    default: return sqlite3_result_int64(context, ((day % 7) + 7) % 7);  // day 0, 1899-12-31, was a Sunday
    }
}

void year(sqlite3_context* c, int n, sqlite3_value** v) { dateField(c, n, v, 0); }
void month(sqlite3_context* c, int n, sqlite3_value** v) { dateField(c, n, v, 1); }
void day(sqlite3_context* c, int n, sqlite3_value** v) { dateField(c, n, v, 2); }
void weekday(sqlite3_context* c, int n, sqlite3_value** v) { dateField(c, n, v, 3); }

void resultText(sqlite3_context* context, const std::string& s)
{
    sqlite3_result_text(context, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void date(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(context);
    std::int64_t day = 0;
    if (!dayOf(argv[0], day))
        return fail(context, sqlcode::BadDateTime);
    resultText(context, dateText(day));
}

void mdy(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(context);
    std::int64_t m = sqlite3_value_int64(argv[0]), d = sqlite3_value_int64(argv[1]), y = sqlite3_value_int64(argv[2]);
    if (m < 1 || m > 12)
        return fail(context, sqlcode::BadMonth);
    if (y < 1 || y > 9999)
        return fail(context, sqlcode::BadYear);
    std::int64_t number = dayNumber(y, static_cast<int>(m), 1);
    std::int64_t y2 = 0;
    int m2 = 0, d2 = 0;
    civilDate(number + d - 1, y2, m2, d2);
    if (d < 1 || m2 != m)
        return fail(context, sqlcode::BadDay);
    resultText(context, dateText(number + d - 1));
}

// Bytes without the trailing blanks, as for CHAR values; a number counts the digits of its text.
void length(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(context);
    std::string s = textOf(argv[0]);
    std::size_t n = s.find_last_not_of(' ');
    sqlite3_result_int64(context, n == std::string::npos ? 0 : static_cast<std::int64_t>(n + 1));
}

// TRUNC(x [, digits]): toward zero at the given decimal place.
void trunc(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(context);
    std::int64_t digits = argc > 1 ? sqlite3_value_int64(argv[1]) : 0;
    if (sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER && digits >= 0)
        return sqlite3_result_int64(context, sqlite3_value_int64(argv[0]));
    double scale = std::pow(10.0, static_cast<double>(digits));
    double v = std::trunc(sqlite3_value_double(argv[0]) * scale) / scale;
    if (digits <= 0 && std::fabs(v) < 9.2e18)
        return sqlite3_result_int64(context, static_cast<std::int64_t>(v));
    sqlite3_result_double(context, v);
}

// MOD(a, b): the remainder with the sign of a; integers stay integers.
void mod(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(context);
    if (sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER &&
        sqlite3_value_numeric_type(argv[1]) == SQLITE_INTEGER) {
        std::int64_t a = sqlite3_value_int64(argv[0]), b = sqlite3_value_int64(argv[1]);
        if (b == 0)
            return fail(context, sqlcode::DivideByZero);
        return sqlite3_result_int64(context, b == -1 ? 0 : a % b);
    }
    double b = sqlite3_value_double(argv[1]);
    if (b == 0)
        return fail(context, sqlcode::DivideByZero);
    sqlite3_result_double(context, std::fmod(sqlite3_value_double(argv[0]), b));
}

// ATAN2(x, y): the angle of the point (x, y), that is atan2(y, x) of the C library.
void atan2(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(context);
    sqlite3_result_double(context, std::atan2(sqlite3_value_double(argv[1]), sqlite3_value_double(argv[0])));
}

int unitIndex(const std::string& word)
{
    static constexpr std::string_view units[] = {"year", "month", "day", "hour", "minute", "second", "fraction"};
    for (int k = 0; k < 7; ++k)
        if (word == units[k])
            return k;
    return -1;
}

constexpr std::int64_t kTicksPerSecond = 100000;  // storage units of 10 microseconds
// A FRACTION unit is a thousandth of a second, Informix's default fraction precision.
constexpr std::int64_t kUnitTicks[] = {0,
                                       0,
                                       86400 * kTicksPerSecond,
                                       3600 * kTicksPerSecond,
                                       60 * kTicksPerSecond,
                                       kTicksPerSecond,
                                       kTicksPerSecond / 1000};

// `n UNITS unit` alone: an INTERVAL of that unit in its storage form.
void units(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(context);
    std::int64_t n = sqlite3_value_int64(argv[0]);
    int u = unitIndex(textOf(argv[1]));
    if (u < 0)
        return fail(context, sqlcode::SyntaxError);
    sqlite3_result_int64(context, u == 0 ? n * 12 : u == 1 ? n : n * kUnitTicks[u]);
}

// The fields of a DATE or of a DATETIME from YEAR on: "YYYY-MM-DD hh:mm:ss.fffff", any prefix
// of it that ends after a field.
bool readTimestamp(const std::string& s, std::int64_t f[7])
{
    static constexpr std::size_t ends[] = {4, 7, 10, 13, 16, 19};
    static constexpr char separators[] = {'-', '-', ' ', ':', ':', '.'};
    std::fill(f, f + 7, 0);
    std::size_t pos = 0;
    int k = 0;
    for (; k < 6 && pos < s.size(); ++k) {
        if (k > 0 && s[pos++] != separators[k - 1])
            return false;
        for (; pos < ends[k]; ++pos) {
            if (pos >= s.size() || s[pos] < '0' || s[pos] > '9')
                return false;
            f[k] = f[k] * 10 + (s[pos] - '0');
        }
    }
    if (k < 2)
        f[1] = 1;  // a DATETIME YEAR TO YEAR stands at its first month and day
    if (k < 3)
        f[2] = 1;
    if (pos < s.size()) {
        if (s[pos++] != '.' || pos == s.size() || s.size() > 25)
            return false;
        for (std::size_t k = 0; k < 5; ++k, ++pos) {
            char c = pos < s.size() ? s[pos] : '0';
            if (c < '0' || c > '9')
                return false;
            f[6] = f[6] * 10 + (c - '0');
        }
    }
    return s.size() >= 4;
}

// DATE or DATETIME + n UNITS unit (sign -1 for a subtraction). The result keeps the value's
// fields; months and years must land on a day the month has (-1267 otherwise).
void addUnits(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(context);
    std::string value = textOf(argv[0]);
    std::int64_t f[7];
    int u = unitIndex(textOf(argv[2]));
    if (u < 0)
        return fail(context, sqlcode::SyntaxError);
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT || !readTimestamp(value, f))
        return fail(context, sqlcode::BadDatetimeOperation);
    std::int64_t n = sqlite3_value_int64(argv[1]) * sqlite3_value_int64(argv[3]);
    std::int64_t number = 0;
    if (u <= 1) {
        std::int64_t months = f[0] * 12 + f[1] - 1 + (u == 0 ? n * 12 : n);
        std::int64_t y = months >= 0 ? months / 12 : -1;
        int m = static_cast<int>(months - y * 12) + 1;
        number = dayNumber(y, m, static_cast<int>(f[2]));
        std::int64_t y2 = 0;
        int m2 = 0, d2 = 0;
        civilDate(number, y2, m2, d2);
        if (y < 1 || y > 9999 || m2 != m)
            return fail(context, sqlcode::DatetimeOutOfRange);
    } else {
        std::int64_t ticks = (((f[3] * 60 + f[4]) * 60 + f[5]) * kTicksPerSecond + f[6]) + n * kUnitTicks[u];
        constexpr std::int64_t perDay = 86400 * kTicksPerSecond;
        std::int64_t days = ticks >= 0 ? ticks / perDay : -((-ticks + perDay - 1) / perDay);
        ticks -= days * perDay;
        number = dayNumber(f[0], static_cast<int>(f[1]), static_cast<int>(f[2])) + days;
        f[6] = ticks % kTicksPerSecond;
        ticks /= kTicksPerSecond;
        f[5] = ticks % 60;
        f[4] = ticks / 60 % 60;
        f[3] = ticks / 3600;
    }
    std::int64_t y = 0;
    int m = 0, d = 0;
    civilDate(number, y, m, d);
    if (y < 1 || y > 9999)
        return fail(context, sqlcode::DatetimeOutOfRange);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%05d", static_cast<int>(y), m, d,
                  static_cast<int>(f[3]), static_cast<int>(f[4]), static_cast<int>(f[5]), static_cast<int>(f[6]));
    resultText(context, std::string(text, value.size()));
}

// Day numbers for DATE - DATE, which Informix answers as an INTEGER count of days.
void days(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(context);
    std::int64_t day = 0;
    if (!dayOf(argv[0], day))
        return fail(context, sqlcode::BadDateTime);
    sqlite3_result_int64(context, day);
}

struct Function {
    std::string_view informix, runsAs;
    int arguments;
    void (*call)(sqlite3_context*, int, sqlite3_value**);
};

constexpr Function kFunctions[] = {
    {"year", "ifx_year", 1, year},          {"month", "ifx_month", 1, month},  {"day", "ifx_day", 1, day},
    {"weekday", "ifx_weekday", 1, weekday}, {"date", "ifx_date", 1, date},     {"mdy", "ifx_mdy", 3, mdy},
    {"length", "ifx_length", 1, length},    {"trunc", "ifx_trunc", -1, trunc}, {"mod", "ifx_mod", 2, mod},
    {"atan2", "ifx_atan2", 2, atan2},       {"logn", "ln", 0, nullptr},  // SQLite's own
    {"", "ifx_add_units", 4, addUnits},     {"", "ifx_units", 2, units},       {"", "ifx_days", 1, days},
};

}  // namespace

void registerInformixFunctions(sqlite3* db)
{
    for (const Function& f : kFunctions)
        if (f.call)
            sqlite3_create_function(db, std::string(f.runsAs).c_str(), f.arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                    nullptr, f.call, nullptr, nullptr);
}

std::string_view informixFunctionName(std::string_view name)
{
    for (const Function& f : kFunctions)
        if (!f.informix.empty() && f.informix == name)
            return f.runsAs;
    return {};
}

std::optional<IfxType> functionResultType(std::string_view name)
{
    IfxType t;
    if (name == "year" || name == "month" || name == "day" || name == "weekday") {
        t.kind = Kind::SmallInt;
        t.length = 2;
    } else if (name == "date" || name == "mdy") {
        t.kind = Kind::Date;
        t.length = 4;
    } else if (name == "length") {
        t.kind = Kind::Integer;
        t.length = 4;
    } else if (name == "logn" || name == "log10" || name == "pow" || name == "sqrt" || name == "exp" || name == "sin" ||
               name == "cos" || name == "tan" || name == "asin" || name == "acos" || name == "atan" ||
               name == "atan2") {
        t.kind = Kind::Float;
        t.length = 8;
    } else {
        return std::nullopt;
    }
    return t;
}

bool isUnitsWord(std::string_view word) { return unitIndex(std::string(word)) >= 0; }

}  // namespace ifxtest
