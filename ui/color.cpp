/*
 * Maps palette numbers to colours, and measures the WCAG contrast of two colours through sRGB
 * linearisation and relative luminance.
 */
#include "ui/color.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace ui {

Color paletteColor(int n)
{
    static constexpr std::array<Color, 16> palette = {{
        {0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128},
        {128, 0, 0},     {128, 0, 128}, {128, 128, 0}, {192, 192, 192},
        {128, 128, 128}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
        {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
    }};
    // at() throws std::out_of_range for a number outside 0 to 15 rather than reading past the
    // table.
    return palette.at(static_cast<size_t>(n));
}

namespace {

double linear(int component)
{
    const double c = component / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(Color color)
{
    return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

} // namespace

double contrastRatio(Color a, Color b)
{
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    // Black against white: luminances 0 and 1 give 1.05 / 0.05 = 21; two equal colours give 1.
    return la > lb ? la / lb : lb / la;
}

} // namespace ui
