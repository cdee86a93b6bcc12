// foundation/zomarkers.h
//
// Numbered parameter markers of message templates: "%s1".."%s9", "%sx10".. for texts and
// "%d1".."%d9", "%dx10".. for numbers (the "x" keeps "%s1" from matching the start of "%s12").
#pragma once

#include <string>
#include <string_view>

enum class ZoMarkerKind : char {
    Text = 's',
    Number = 'd'
};

// The marker text for parameter n of a kind.
std::u16string markerFor(ZoMarkerKind kind, unsigned n);

// Replaces every occurrence of marker n by value, scanning from the start; the scan resumes
// after each inserted value, so inserted text is never searched again. May throw bad_alloc.
void substituteMarker(std::u16string& text, ZoMarkerKind kind, unsigned n, std::u16string_view value);
