// foundation/zodate.cpp
//
// Day numbers by the month table K of the days that the months before a month hold beyond 30
// each, February counted with 29; common years move the days after February back by one.
#include "foundation/zodate.h"

namespace {
constexpr int kMonthExtra[12] = {0, 1, 0, 1, 1, 2, 2, 3, 4, 4, 5, 5};
constexpr std::int32_t kBase = 1721425;

bool isLeap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }
}  // namespace

std::int32_t dayNumber(int year, int month, int day) noexcept
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
        return 0;
    const int m = month - 1;
    const std::int32_t c = year - 1;
    std::int32_t base = kBase;
    if (month > 2 && !isLeap(year))
        --base;
    return day + base + c * 365 + c / 4 - c / 100 + c / 400 + 30 * m + kMonthExtra[m];
}

bool dateFromDayNumber(std::int32_t number, int& year, int& month, int& day) noexcept
{
    year = month = day = 0;
    if (number < kFirstDayNumber || number > kLastDayNumber)
        return false;
    std::int32_t rest = number - kFirstDayNumber;
    int y = static_cast<int>(rest / 146097) * 400;
    rest %= 146097;
    std::int32_t centuries = rest / 36524;
    if (centuries > 3)
        centuries = 3;  // the last day of a 400-year cycle
    y += static_cast<int>(centuries) * 100;
    rest -= centuries * 36524;
    y += static_cast<int>(rest / 1461) * 4;
    rest %= 1461;
    std::int32_t years = rest / 365;
    if (years > 3)
        years = 3;  // the leap day closing a 4-year cycle
    y += static_cast<int>(years);
    rest -= years * 365;
    const int fullYear = y + 1;
    // From here on `rest` counts days of the year from 0, on a leap year's month table.
    if (!isLeap(fullYear) && rest > 58)
        ++rest;
    int m = static_cast<int>(rest / 30);
    if (m > 11)
        m = 11;
    while (m > 0 && 30 * m + kMonthExtra[m] > rest)
        --m;
    while (m < 11 && 30 * (m + 1) + kMonthExtra[m + 1] <= rest)
        ++m;
    year = fullYear;
    month = m + 1;
    day = static_cast<int>(rest - (30 * m + kMonthExtra[m])) + 1;
    return true;
}
