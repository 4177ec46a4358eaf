#include "game/speaking.h"

#include "game/game.h"
#include "game/pictureset.h"
#include "sets/voices.h"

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

// A parent's own recording of a picture's name in the language in play,
// for the speaker to play when it is there. Only while the name is the set's
// own: a name changed in the list since is not what was recorded.
QString recording(const Game &game, int picture)
{
    names::Language language;
    switch (currentVoice(game)) {
    case ui::Voice::English: language = names::Language::English; break;
    case ui::Voice::Italian: language = names::Language::Italian; break;
    case ui::Voice::RiverPlate: language = names::Language::RiverPlate; break;
    default: return {};
    }
    if (picture < 1 || picture > game.set.entries.size())
        return {};
    const QStringList own = setNames(game, language);
    if (picture > own.size() || own.at(picture - 1).trimmed() != writtenName(game, picture).trimmed())
        return {};
    const int index = language == names::Language::Italian      ? sets::Italian
                      : language == names::Language::RiverPlate ? sets::RiverPlate
                                                                : sets::English;
    return sets::voicePath(game.set, game.set.entries.at(picture - 1).id, index, game.services.voicesFolder);
}

void say(Game &game, const QString &name, const QString &recorded = {})
{
    const QString text = name.trimmed();
    if (voiceOn(game) && !text.isEmpty())
        game.services.speaker.say(text, currentVoice(game), recorded);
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
            say(game, writtenName(game, static_cast<int>(picture)), recording(game, static_cast<int>(picture)));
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
        game.services.speaker.play(sound, animalName(game), currentVoice(game), recording(game, game.CurrentAnimal));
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
