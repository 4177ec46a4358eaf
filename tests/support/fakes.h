#pragma once

#include "game/form1.h"
#include "game/random.h"
#include "ui/form.h"
#include "ui/platform.h"
#include "ui/speaker.h"
#include "ui/recorder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

namespace testing {

// Every character as wide as the font is tall: easy sizes to check.
class FixedMeasurer : public ui::TextMeasurer {
public:
    ui::Size textSize(const QString &text, const ui::Font &font) const override
    {
        return {static_cast<float>(text.size()) * font.size * 10, font.size * 20};
    }
    float lineHeight(const ui::Font &font) const override { return font.size * 20; }
};

// Hands out the draws a test scripts; once they run out, 0, or the draws of
// a seeded generator when one is given. Counts every draw.
class ScriptedRandom : public game::RandomSource {
public:
    void seed(std::uint64_t) override {}
    double next() override
    {
        ++draws;
        if (script.empty())
            return then ? then->next() : 0;
        const double value = script.front();
        script.pop_front();
        return value;
    }
    void push(std::initializer_list<double> values) { script.insert(script.end(), values); }

    std::deque<double> script;
    int draws = 0;
    game::RandomSource *then = nullptr;
};

class RecordingPause : public ui::Pause {
public:
    void pause(int milliseconds) override;

    QList<int> pauses;
    QList<float> sizes;      // the card's size at each pause
    QStringList captions;    // the card's caption at each pause
    QStringList faces;
    const ui::Card *watched = nullptr;
    // Which of the form's cards were drawn faded at each pause, when given.
    QList<QList<bool>> dimmed;
    const ui::Form *form = nullptr;
};

class ScriptedDialogs : public ui::Dialogs {
public:
    void message(const QString &text, const QString &title) override { messages.append({text, title}); }
    QString input(const QString &prompt, const QString &title) override
    {
        prompts.append({prompt, title});
        return answers.empty() ? QStringLiteral("?") : answers.takeFirst();
    }
    void popup(ui::MenuId menu) override { popups.append(menu); }

    struct Shown {
        QString text;
        QString title;
    };
    QList<Shown> messages;
    QList<Shown> prompts;
    QStringList answers;
    QList<ui::MenuId> popups;
};

class FakeUrlOpener : public ui::UrlOpener {
public:
    bool open(const QString &url) override
    {
        opened.append(url);
        return succeeds;
    }
    QStringList opened;
    bool succeeds = true;
};

// A file's bytes, or "(missing)" when it cannot be read.
QByteArray readFile(const QString &path);
// Fails the calling test when the bytes cannot be written.
void writeFile(const QString &path, const QByteArray &bytes);

// Keeps every word it is asked to say and every sound to play, with the
// pauses seen before each. A name that follows a sound is kept as a word.
class RecordingSpeaker : public ui::Speaker {
public:
    void say(const QString &text, ui::Voice voice, const QString &recording = {}) override
    {
        said.append({text, voice, pausesSoFar()});
        recordings.append(recording);
    }
    void play(ui::Sound sound, const QString &text, ui::Voice voice, const QString &recording = {}) override
    {
        played.append({sound, text, pausesSoFar()});
        if (!text.isEmpty())
            say(text, voice, recording);
    }
    void playRecording(const QByteArray &wav) override { recordedPlayed.append(wav); }
    void stop() override { ++stops; }

    struct Played {
        ui::Sound sound;
        QString then; // the name that follows it
        int pausesBefore;
        bool operator==(const Played &) const = default;
    };
    QList<Played> played;

    struct Said {
        QString text;
        ui::Voice voice;
        int pausesBefore; // how much of an animation had run when it was asked
        bool operator==(const Said &) const = default;
    };
    QList<Said> said;
    QStringList recordings;           // the recorded name offered with each word said
    QList<QByteArray> recordedPlayed; // takes played before they were kept
    int stops = 0;
    const RecordingPause *pause = nullptr;

private:
    int pausesSoFar() const { return pause ? static_cast<int>(pause->pauses.size()) : 0; }
};

// Keeps every call in order, and how many pauses the game had made by then.
class RecordingRecorder : public ui::Recorder {
public:
    void gameStarted(const ui::GameEvent &game) override
    {
        note(QStringLiteral("start"));
        games.append(game);
    }
    void animalShown() override { note(QStringLiteral("shown")); }
    void answered(const ui::AnswerEvent &answer) override
    {
        note(QStringLiteral("answer"));
        answers.append(answer);
    }
    void gameEnded(const ui::GameResult &result) override
    {
        note(QStringLiteral("end"));
        results.append(result);
    }
    void store() override { note(QStringLiteral("store")); }

    const RecordingPause *pause = nullptr;
    QList<qsizetype> pausesAt; // with each call
    QStringList calls;
    QList<ui::GameEvent> games;
    QList<ui::AnswerEvent> answers;
    QList<ui::GameResult> results;

private:
    void note(const QString &call)
    {
        calls.append(call);
        pausesAt.append(pause ? pause->pauses.size() : 0);
    }
};

// A whole window model with scripted services, loaded as at start-up.
struct Rig {
    // recorder: where the game's events go instead of the recording fake.
    explicit Rig(const QString &extraFile = QStringLiteral("StrawmillExtra.txt"), ui::Recorder *recorder = nullptr);

    game::Game &game() { return form1.game(); }
    // Selects exactly the given pictures (and nothing else) in the name list.
    void select(std::initializer_list<int> pictures);
    // Selects the given pictures and chooses Start.
    void start(std::initializer_list<int> pictures);

    FixedMeasurer measurer;
    ui::Form form{measurer};
    ScriptedRandom random;
    RecordingPause pause;
    ScriptedDialogs dialogs;
    FakeUrlOpener opener;
    RecordingSpeaker speaker;
    RecordingRecorder recorder;
    game::Form1 form1;
};

} // namespace testing
