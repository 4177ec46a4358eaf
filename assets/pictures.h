#pragma once
#include <array>

namespace assets {

inline constexpr int PictureCount = 20;

struct PictureInfo {
    const char *resource; // path in the compiled-in resources
    int width;            // pixels
    int height;           // pixels
    const char *author;   // shown as "Photo by <author>" where the window credits a photographer
};

// Index 0 is picture 1.
extern const std::array<PictureInfo, PictureCount> Pictures;

inline const PictureInfo &picture(int number) { return Pictures.at(number - 1); }

} // namespace assets
