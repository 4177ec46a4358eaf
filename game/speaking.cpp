#include "game/speaking.h"

#include "game/game.h"

namespace game {

namespace {

bool voiceOn(const Game &game)
{
    return game.form.menus[ui::MenuId::VoiceOn].checked;
}

// The language whose names are in play, as its menu item's check mark shows.
ui::Voice currentVoice(const Game &game)
{
    const ui::Menus &menus = game.form.menus;
    if (menus[ui::MenuId::Italian].checked)
        return ui::Voice::Italian;
    if (menus[ui::MenuId::RiverPlatan].checked)
        return ui::Voice::RiverPlate;
    if (menus[ui::MenuId::LoadExtra].checked)
        return ui::Voice::Extra;
    return ui::Voice::English;
}

// The name list keeps the names as they were written, while the case
// commands change the names and the cards; the written form reads best.
QString writtenName(const Game &game, int picture)
{
    const ui::CheckList &list = game.form.NameList;
    if (picture >= 1 && picture < list.count())
        return list.text(picture);
    return game.AnimalNames.at(static_cast<size_t>(picture));
}

void say(Game &game, const QString &name)
{
    const QString text = name.trimmed();
    if (voiceOn(game) && !text.isEmpty())
        game.services.speaker.say(text, currentVoice(game));
}

QString animalName(const Game &game)
{
    return game.CurrentAnimal >= 1 ? writtenName(game, game.CurrentAnimal).trimmed() : QString();
}

void setVoice(Game &game, bool on)
{
    ui::Menus &menus = game.form.menus;
    menus[ui::MenuId::VoiceOn].checked = on;
    menus[ui::MenuId::VoiceOff].checked = !on;
    menus[ui::MenuId::Voice].caption = on ? QStringLiteral("Voice : On") : QStringLiteral("Voice : Off");
    if (!on)
        game.services.speaker.stop();
}

} // namespace

void SayCard(Game &game, int index)
{
    const QString &caption = game.form.Label(index).caption();
    for (size_t picture = 1; picture < game.AnimalNames.size(); ++picture) {
        if (game.AnimalNames[picture] == caption) {
            say(game, writtenName(game, static_cast<int>(picture)));
            return;
        }
    }
    // A name renamed since the card was dealt is only on the card now.
    say(game, caption);
}

void PlaySound(Game &game, ui::Sound sound)
{
    if (voiceOn(game))
        game.services.speaker.play(sound, QString(), currentVoice(game));
}

void PlaySoundAndSayAnimal(Game &game, ui::Sound sound)
{
    if (voiceOn(game))
        game.services.speaker.play(sound, animalName(game), currentVoice(game));
}

void VoiceOn_Click(Game &game)
{
    setVoice(game, true);
}

void VoiceOff_Click(Game &game)
{
    setVoice(game, false);
}

} // namespace game
