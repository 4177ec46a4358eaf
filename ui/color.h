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

} // namespace ui
