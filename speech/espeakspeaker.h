#pragma once

#include "ui/speaker.h"

#include <QObject>

#include <memory>
#include <optional>

class QThread;

namespace speech {

class AudioPlayer;
class SpeechWorker;

// Speaks with libespeak-ng on a speech thread and plays words and sounds on
// the audio player's thread: the calling thread only posts. espeak-ng starts
// on the first word or sound; the audio output is open only while one
// plays. With no sound output, no voice or no data the game goes on
// silently.
class EspeakSpeaker : public QObject, public ui::Speaker {
    Q_OBJECT
public:
    explicit EspeakSpeaker(QObject *parent = nullptr);
    ~EspeakSpeaker() override;

    void say(const QString &text, ui::Voice voice, const QString &recording = {}) override;
    void play(ui::Sound sound, const QString &text, ui::Voice voice, const QString &recording = {}) override;
    void playRecording(const QByteArray &wav) override;
    void stop() override;

    bool playing() const;
    // The player, for whoever must see its signals the moment they come.
    AudioPlayer &player() const { return *m_player; }

Q_SIGNALS:
    // The audio output took the first samples of a word or sound.
    void samplesHandedOut();
    // A word or sound has played to its end, or could not play.
    void finished();

private:
    void start();
    void request(quint64 turn, const QString &text, ui::Voice voice, std::optional<ui::Sound> sound,
                 const QString &recording);

    std::unique_ptr<AudioPlayer> m_player;
    QThread *m_thread = nullptr;
    SpeechWorker *m_worker = nullptr;
};

} // namespace speech
