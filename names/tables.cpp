/*
 * Holds the built-in names of each language as three tables of twenty, converted from UTF-8
 * literals, and the menu caption for each language.
 */
#include "names/tables.h"

namespace names {

namespace {

// Slot i of the result is literal i, so the picture order is the order the names are written in
// below.
std::array<QString, NameCount> table(const std::array<const char *, NameCount> &utf8)
{
    std::array<QString, NameCount> result;
    for (size_t i = 0; i < utf8.size(); ++i)
        result[i] = QString::fromUtf8(utf8[i]);
    return result;
}

} // namespace

const std::array<QString, NameCount> &builtInNames(Language language)
{
    // The trailing blanks of four River Plate names belong to the names.
    static const auto english = table({"Bull", "Cow", "Duck", "Egg", "Cat", "Goat", "Goose",
                                       "Hen", "Horse", "Lamb", "Mouse", "Pig", "Chick", "Colt",
                                       "Dog", "Rabbit", "Rooster", "Sheep", "Swan", "Calf"});
    // Each table is built once, on the first call, and lives until the program ends, so the
    // returned reference stays valid.
    static const auto italian = table({"Toro", "Mucca", "Anatra", "Uovo", "Gatto", "Capra", "Oca",
                                       "Gallina", "Cavallo", "Agnello", "Topo", "Maiale",
                                       "Pulcino", "Puledro", "Cane", "Coniglio", "Gallo",
                                       "Pecora", "Cigno", "Vitello"});
    static const auto riverPlate = table({"Toro", "Vaca", "Pato", "Huevo", "Gato", "Cabra",
                                          "Ganso", "Gallina", "Caballo", "Cordero", "Rat\u00f3n",
                                          "Chancho", "Pollito ", "Potro ", "Perro ", "Conejo",
                                          "Gallo", "Oveja", "Cisne ", "Ternero"});
    // Any value that is not Italian or River Plate, such as one cast from a stray number, falls
    // through to English.
    switch (language) {
    case Language::Italian:
        return italian;
    case Language::RiverPlate:
        return riverPlate;
    case Language::English:
        break;
    }
    return english;
}

QString languageCaption(Language language)
{
    // Chooses the same way as builtInNames, with English as the fallback.
    switch (language) {
    case Language::Italian:
        return QStringLiteral("Language : Italian");
    case Language::RiverPlate:
        return QStringLiteral("Language : River Plate Spanish");
    case Language::English:
        break;
    }
    return QStringLiteral("Language : English");
}

} // namespace names
