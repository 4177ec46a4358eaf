#pragma once

namespace ui {

struct Color {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Color &) const = default;
};

// The 16-colour VGA palette, 0 (black) to 15 (white).
Color paletteColor(int n);

// The contrast ratio of two colours as WCAG measures it, 1 to 21: their
// relative luminances, each plus 0.05, the lighter divided by the darker.
double contrastRatio(Color a, Color b);

} // namespace ui
