// foundation/zomarkers.cpp
#include "foundation/zomarkers.h"

#include <charconv>

// Builds the text of a numbered marker and replaces each place it occurs: parameter 3 of kind Text
// is "%s3", parameter 12 is "%sx12".
std::u16string markerFor(ZoMarkerKind kind, unsigned n)
{
    // An unsigned of 32 bits has at most 10 digits, so the conversion fits and ec needs no test.
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
    std::u16string marker{u'%', static_cast<char16_t>(kind)};
    if (n >= 10)
        marker.push_back(u'x');
    for (const char* p = digits; p != end; ++p)
        marker.push_back(static_cast<char16_t>(*p));
    return marker;
}

void substituteMarker(std::u16string& text, ZoMarkerKind kind, unsigned n, std::u16string_view value)
{
    const std::u16string marker = markerFor(kind, n);
    std::size_t at = text.find(marker);
    while (at != std::u16string::npos) {
        text.replace(at, marker.size(), value);
        at = text.find(marker, at + value.size());
    }
}
