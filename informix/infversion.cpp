// informix/infversion.cpp
//
// The server version's texts. Numbers become text through std::to_chars, never the C locale.
#include "informix/infversion.h"

#include <charconv>

namespace {
constexpr std::size_t kDbmsVersionLimit = 31;

std::string decimal(unsigned value, int minimumDigits)
{
    // Eight characters are enough because both callers pass 16-bit numbers, at most five digits
    // (65535); a wider value would need a larger buffer.
    char digits[8];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    std::string text(digits, end);
    if (static_cast<int>(text.size()) < minimumDigits)
        text.insert(0, static_cast<std::size_t>(minimumDigits) - text.size(), '0');
    return text;
}
}  // namespace

InfServerVersion::InfServerVersion(std::uint16_t major, std::uint16_t minor, std::string text)
    : major_(major), minor_(minor), known_(true), text_(std::move(text))
{
    // Minor 4 of major 9 gives "9.04", so it stays distinct from "9.40".
    if (text_.empty())
        text_ = decimal(major, 1) + "." + decimal(minor, 2);
}

std::string InfServerVersion::dbmsVersionText() const
{
    if (!known_)
        return {};
    // Counts only the leading digits: "9.40.UC1" gives 1 and gains a "0", "14.10.FC3" gives 2 and
    // does not.
    std::size_t digits = 0;
    while (digits < text_.size() && text_[digits] >= '0' && text_[digits] <= '9')
        ++digits;
    std::string answer = (digits < 2 ? "0" : "") + text_ + ".0000";
    // The cut falls on the end, so a long text loses its ".0000" first.
    if (answer.size() > kDbmsVersionLimit)
        answer.resize(kDbmsVersionLimit);
    return answer;
}
