/*
 * Menu commands for the cards' letter case, font face and label count, each changing the game's
 * state and then setting its menu caption to the new choice. Case changes go through
 * convertKeepingLength, which converts one code point at a time by the user's locale. Where the
 * conversion would change a character's length, it keeps that character as it was, so names and
 * captions never change size.
 */
#include "game/options.h"

#include "game/game.h"

#include <QLocale>

namespace game {

namespace {

// One code point at a time (a letter beyond the BMP is two QChars); where
// the locale would turn a letter into several (German sharp s), it stays.
template<typename Convert>
QString convertKeepingLength(const QString &text, Convert convert)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken whole only when a low surrogate really follows; a lone
        // surrogate is passed on by itself.
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const QString original = text.mid(i, pair ? 2 : 1);
        const QString converted = convert(original);
        // Upper-casing the German sharp s gives "SS", two QChars for one, so the sharp s stays.
        result += converted.size() == original.size() ? converted : original;
        i += original.size();
    }
    return result;
}

template<typename Convert>
void convertCase(Game &game, Convert convert, const QString &caption)
{
    // Starts at 1, leaving entry 0 as it is; cards likewise run from 1 to CardCount.
    for (size_t i = 1; i < game.AnimalNames.size(); ++i)
        game.AnimalNames[i] = convert(game.AnimalNames[i]);
    for (int i = 1; i <= ui::Form::CardCount; ++i)
        game.form.Label(i).setCaption(convert(game.form.Label(i).caption()));
    game.form.menus[ui::MenuId::FontCase].caption = caption;
}

void setFace(Game &game, const QString &face, const QString &caption)
{
    for (int i = 1; i <= ui::Form::CardCount; ++i)
        game.form.Label(i).setFontName(face);
    game.form.menus[ui::MenuId::Fonts].caption = caption;
}

void setLabelCount(Game &game, int count)
{
    game.LabelCount = count;
    game.form.menus[ui::MenuId::Labels].caption = QStringLiteral("Labels : %1").arg(count);
}

} // namespace

QString toUpperKeepingLength(const QString &text)
{
    const QLocale locale;
    return convertKeepingLength(text, [&locale](const QString &c) { return locale.toUpper(c); });
}

QString toLowerKeepingLength(const QString &text)
{
    const QLocale locale;
    return convertKeepingLength(text, [&locale](const QString &c) { return locale.toLower(c); });
}

void Two_Click(Game &game)
{
    setLabelCount(game, 2);
}

void Tre_Click(Game &game)
{
    setLabelCount(game, 3);
}

void Uppercase_Click(Game &game)
{
    convertCase(game, toUpperKeepingLength, QStringLiteral("Case : Uppercase"));
}

void Lowercase_Click(Game &game)
{
    convertCase(game, toLowerKeepingLength, QStringLiteral("Case : Lowercase"));
}

void Capitals_Click(Game &game)
{
    setFace(game, CapitalsFace, QStringLiteral("Font : Capitals"));
}

void Cursive_Click(Game &game)
{
    setFace(game, CursiveFace, QStringLiteral("Font : Cursive"));
}

} // namespace game
