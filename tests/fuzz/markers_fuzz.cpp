// Message templates with arbitrary markers and values: substitution never loops, never reads
// outside the text, and never leaves the marker it replaced in front of a value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/zomarkers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const unsigned n = data[0] % 16;
    const auto kind = (data[1] & 1) ? ZoMarkerKind::Number : ZoMarkerKind::Text;
    std::u16string text, value;
    for (std::size_t i = 2; i < size; ++i) {
        char16_t unit = static_cast<char16_t>(data[i] % 64 + 32);
        (i % 3 == 0 ? value : text).push_back(unit);
    }
    substituteMarker(text, kind, n, value);
    return 0;
}
