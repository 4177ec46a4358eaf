#pragma once

#include <QString>

#include <array>

namespace names {

// Slot i names picture i; slot 0 is always the empty text.
using Names = std::array<QString, 21>;
inline constexpr int NameCount = 20;

enum class Language { English, Italian, RiverPlate };

// The twenty names of a built-in language, picture 1 first.
const std::array<QString, NameCount> &builtInNames(Language language);
// "Language : English" and so on.
QString languageCaption(Language language);

} // namespace names
