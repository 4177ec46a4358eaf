#pragma once

#include <QString>

#include <optional>

namespace ui {

// Scanning: chosen with a switch as the highlight reached it; Dwell: chosen
// by resting the pointer on it. Both are judged as a double-click is.
enum class AnswerWay { Drop, DoubleClick, Keyboard, Skip, Scanning, Dwell };

struct AnswerEvent {
    QString language;
    int cardCount = 0;
    int picture = 0;
    QString rightName;  // as the game showed it
    QString chosenName; // empty for a skip
    AnswerWay way = AnswerWay::Drop;
    bool right = false;
    QString setId;   // the picture set played
    QString entryId; // the picture's entry in that set, stable whatever the set's size or order
};

struct GameEvent {
    QString language;
    int cardCount = 0;
    QString setId;
};

struct GameResult {
    int shots = 0;
    qint64 mistakes = 0;
    QString score; // as the report prints it, without the "%"; empty without a score line
    bool finished = false; // false: abandoned
    std::optional<qint64> scoreHundredths; // the same score as a number; none without a score line
};

// What the game tells the progress history. Calls return at once: answered()
// notes the answer and its time, store() hands what was noted to the writer,
// which writes on a thread of its own; the game calls it as soon as an
// answer is judged.
class Recorder {
public:
    virtual ~Recorder() = default;
    virtual void gameStarted(const GameEvent &game) = 0;
    // The answer clock starts again: each answer carries the time since this.
    virtual void animalShown() = 0;
    virtual void answered(const AnswerEvent &answer) = 0;
    virtual void gameEnded(const GameResult &result) = 0;
    virtual void store() = 0;
};

} // namespace ui
