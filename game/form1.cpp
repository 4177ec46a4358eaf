/*
 * Forwards each window event to the game procedure it triggers; all of them share the one Game it
 * owns. Form_Load must run first: it seeds the random source, sets two cards per round, turns the
 * voice on, places the pictures and fills the name list in English. menuChosen maps each MenuId to
 * its procedure. A language change restarts a game whose picture is on show.
 */
#include "game/form1.h"

#include "game/answering.h"
#include "game/celebration.h"
#include "game/info.h"
#include "game/options.h"
#include "game/pictureset.h"
#include "game/recording.h"
#include "game/showing.h"
#include "game/namecommands.h"
#include "game/speaking.h"
#include "names/namelist.h"

namespace game {

Form1::Form1(ui::Form &form, Services services)
    : m_game(form, std::move(services))
{
}

void Form1::Form_Load()
{
    // Seeded before RandomBackColor, the first draw from the source.
    m_game.services.random.seed(timeOfDaySeed());
    RandomBackColor(m_game);
    m_game.form.playButton.visible = true; // nothing to play yet
    m_game.LabelCount = 2;
    VoiceOn_Click(m_game);
    PlacePictures(m_game);
    languageClick(names::Language::English);
    // Filled after the language is chosen, so the list starts with the English names.
    names::fillNameList(m_game.form.NameList, m_game.AnimalNames);
}

void Form1::Form_Activate()
{
    ui::Form &form = m_game.form;
    // Placed by shares of the outer size in integer steps: an outer window of 12000 by 9000 puts
    // the list at left 360 and top 450, 7200 tall and 12000 wide.
    form.NameList.top = form.outerHeight * 5 / 100;
    form.NameList.left = form.outerWidth * 3 / 100;
    form.NameList.width = form.outerWidth;
    form.NameList.height = form.outerHeight * 80 / 100;
}

void Form1::Form_Unload()
{
    // Recorded before storing, so the stored history includes the end of a game the closed window
    // left running.
    recordGameEnd(m_game, false);
    m_game.services.recorder.store();
}

void Form1::languageClick(names::Language language)
{
    ui::Form &form = m_game.form;
    names::selectLanguage(language, setNames(m_game, language), m_game.AnimalNames, form.NameList, form.menus);
    // A picture on show means a game is under way: Start restarts it so the cards carry names in
    // the new language.
    if (form.Image1(m_game.CurrentAnimal).visible)
        Start_Click(m_game);
}

void Form1::chooseSet(sets::Set set)
{
    game::chooseSet(m_game, std::move(set));
}

void Form1::Animals_Click()
{
    // Opening the Animals menu wipes any printed help or credits text.
    m_game.form.printed.clear();
}

void Form1::menuChosen(ui::MenuId item)
{
    using ui::MenuId;
    ui::Form &form = m_game.form;
    switch (item) {
    case MenuId::Start: Start_Click(m_game); break;
    case MenuId::Two: Two_Click(m_game); break;
    case MenuId::Tre: Tre_Click(m_game); break;
    case MenuId::Uppercase: Uppercase_Click(m_game); break;
    case MenuId::Lowercase: Lowercase_Click(m_game); break;
    case MenuId::Capitals: Capitals_Click(m_game); break;
    case MenuId::Cursive: Cursive_Click(m_game); break;
    case MenuId::VoiceOn: VoiceOn_Click(m_game); break;
    case MenuId::VoiceOff: VoiceOff_Click(m_game); break;
    case MenuId::English: languageClick(names::Language::English); break;
    case MenuId::RiverPlatan: languageClick(names::Language::RiverPlate); break;
    case MenuId::Italian: languageClick(names::Language::Italian); break;
    case MenuId::LoadExtra: LoadExtra_Click(m_game); break;
    case MenuId::Edit: form.NameList.visible = true; break;
    case MenuId::Reset: names::fillNameList(form.NameList, m_game.AnimalNames); break;
    case MenuId::Help: Help_Click(m_game); break;
    case MenuId::Credits: Credits_Click(m_game); break;
    case MenuId::Website: Website_Click(m_game); break;
    case MenuId::EditName: EditName_Click(m_game); break;
    case MenuId::Hide: form.NameList.visible = false; break;
    case MenuId::Invert: names::invertSelection(form.NameList); break;
    case MenuId::SaveExtra: SaveExtra_Click(m_game); break;
    // Opening these runs nothing (Animals has its own event).
    case MenuId::Labels:
    case MenuId::FontCase:
    case MenuId::Fonts:
    case MenuId::Voice:
    case MenuId::Language:
    case MenuId::Animals:
    case MenuId::POPnamelist:
        break;
    }
}

// These handlers pass the index and pointer state on unchanged; range checks and twips handling
// are in the game procedures.
void Form1::Label_Click(int index)
{
    game::Label_Click(m_game, index);
}

void Form1::Label_DblClick(int index)
{
    game::Label_DblClick(m_game, index);
}

void Form1::Image1_DblClick(int index)
{
    game::Image1_DblClick(m_game, index);
}

void Form1::Form_MouseMove(int buttons, float x, float y)
{
    game::Form_MouseMove(m_game, buttons, x, y);
}

void Form1::Form_MouseUp()
{
    game::Form_MouseUp(m_game);
}

void Form1::Label_Choose(int index, ui::AnswerWay way)
{
    game::Label_Choose(m_game, index, way);
}

void Form1::Label_KeyAnswer(int index)
{
    game::Label_KeyAnswer(m_game, index);
}

void Form1::Label_DragStart(int index, float x, float y)
{
    game::Label_DragStart(m_game, index, x, y);
}

void Form1::Label_DragMove(int buttons, float x, float y)
{
    game::Label_DragMove(m_game, buttons, x, y);
}

void Form1::Label_DragEnd()
{
    game::Label_DragEnd(m_game);
}

void Form1::Celebration_End()
{
    EndCelebration(m_game);
}

void Form1::NameList_MouseDown(int button)
{
    ui::Form &form = m_game.form;
    // Refreshed on every press, before a right button opens the popup, so the caption follows the
    // list as it is at that moment.
    form.menus[ui::MenuId::EditName].caption = names::editNameCaption(form.NameList);
    if (button == RightButton)
        m_game.services.dialogs.popup(ui::MenuId::POPnamelist);
}

} // namespace game

