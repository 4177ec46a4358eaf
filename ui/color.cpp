#include "ui/color.h"

#include <array>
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
    return palette.at(static_cast<size_t>(n));
}

} // namespace ui
