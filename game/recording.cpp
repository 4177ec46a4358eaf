/*
 * Reports game events to the recorder: a game's start, each answer and a game's end, with the
 * language, card count and set in play. GameOpen ties them together: recordGameStart sets it, and
 * recordGameEnd does nothing unless it is set and then clears it, so a game is ended at most once.
 */
#include "game/recording.h"

#include "game/game.h"
#include "game/report.h"

namespace game {

namespace {

int visibleCards(const Game &game)
{
    int count = 0;
    for (int i = 1; i <= ui::Form::CardCount; ++i)
        count += game.form.Label(i).visible ? 1 : 0;
    return count;
}

} // namespace

QString currentLanguage(const Game &game)
{
    const ui::Menus &menus = game.form.menus;
    using ui::MenuId;
    // The first checked item in this order wins; Extra is named by a fixed word rather than its
    // caption, and no check at all gives an empty string.
    for (MenuId id : {MenuId::English, MenuId::Italian, MenuId::RiverPlatan, MenuId::LoadExtra}) {
        if (menus[id].checked)
            return id == MenuId::LoadExtra ? QStringLiteral("Extra") : menus[id].caption;
    }
    return QString();
}

void recordGameStart(Game &game)
{
    game.GameOpen = true;
    game.services.recorder.gameStarted({currentLanguage(game), game.LabelCount, game.set.id});
}

void recordAnswer(Game &game, ui::AnswerWay way, bool right)
{
    const bool skipped = way == ui::AnswerWay::Skip;
    ui::AnswerEvent answer;
    answer.language = currentLanguage(game);
    answer.cardCount = visibleCards(game);
    answer.picture = game.CurrentAnimal;
    answer.setId = game.set.id;
    // entryId is set only when the current picture has a set entry; CurrentAnimal counts from 1,
    // the entries from 0.
    if (game.CurrentAnimal >= 1 && game.CurrentAnimal <= game.set.entries.size())
        answer.entryId = game.set.entries.at(game.CurrentAnimal - 1).id;
    answer.rightName = game.form.Label(1).caption();
    answer.chosenName = skipped ? QString() : game.form.Label(game.DragLabel).caption();
    answer.way = way;
    answer.right = right && !skipped;
    game.services.recorder.answered(answer);
    // Handed to the writer's thread now, not after the feedback: the
    // program could end during the swell or the sad face.
    game.services.recorder.store();
}

void recordGameEnd(Game &game, bool finished)
{
    if (!game.GameOpen)
        return;
    game.GameOpen = false;
    ui::GameResult result;
    result.shots = game.Shots;
    result.mistakes = game.Mistakes;
    if (game.Shots > 0) {
        result.scoreHundredths = scoreHundredths(game.Shots, game.Mistakes);
        result.score = formatHundredths(*result.scoreHundredths).trimmed();
    }
    result.finished = finished;
    game.services.recorder.gameEnded(result);
}

} // namespace game
