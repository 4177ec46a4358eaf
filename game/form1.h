#pragma once

#include "game/game.h"

namespace game {

// The window's events, each running the procedure wired to it. The Qt
// binding calls these; tests call them directly.
class Form1 {
public:
    Form1(ui::Form &form, Services services);

    Game &game() { return m_game; }
    const Game &game() const { return m_game; }

    void Form_Load();
    void Form_Activate();
    // The window closes: a game still running is abandoned.
    void Form_Unload();
    void menuChosen(ui::MenuId item);
    void Animals_Click();
    // A set chosen in the Pictures menu.
    void chooseSet(sets::Set set);

    void Label_Click(int index);
    void Label_DblClick(int index);
    void Image1_DblClick(int index);
    void Form_MouseMove(int buttons, float x, float y);
    void Form_MouseUp();
    void Label_KeyAnswer(int index);
    void Label_Choose(int index, ui::AnswerWay way);
    void Label_DragStart(int index, float x, float y);
    void Label_DragMove(int buttons, float x, float y);
    void Label_DragEnd();
    // The smile at the end of a game has been seen long enough, or clicked.
    void Celebration_End();
    void NameList_MouseDown(int button);

private:
    void languageClick(names::Language language);

    Game m_game;
};

} // namespace game
