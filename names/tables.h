#pragma once

#include <QString>

#include <array>
#include <vector>

namespace names {

// Slot i names picture i of the current set; slot 0 is always the empty text.
using Names = std::vector<QString>;
// The built-in set's twenty names per language.
inline constexpr int NameCount = 20;

enum class Language { English, Italian, RiverPlate };

// The twenty names of a built-in language, picture 1 first.
const std::array<QString, NameCount> &builtInNames(Language language);
// "Language : English" and so on.
QString languageCaption(Language language);

} // namespace names
