#pragma once

#include "ui/speaker.h"

#include <QAudio>
#include <QAudioSink>
#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>

class QThread;

namespace speech {

class SpeechWorker;

// Speaks with libespeak-ng on a thread of its own and plays the result with
// Qt Multimedia. Nothing starts before the first word; the audio output is
// open only while a word plays. With no sound output, no voice or no data
// the game goes on silently.
class EspeakSpeaker : public QObject, public ui::Speaker {
    Q_OBJECT
public:
    explicit EspeakSpeaker(QObject *parent = nullptr);
    ~EspeakSpeaker() override;

    void say(const QString &text, ui::Voice voice) override;
    void stop() override;

    bool playing() const { return m_sink != nullptr; }

Q_SIGNALS:
    // The audio output took the first samples of a word.
    void samplesHandedOut();
    // A word has played to its end, or could not play.
    void finished();

private:
    void startWorker();
    void play(quint64 id, const QByteArray &samples, int sampleRate);
    void feed();
    void sinkStateChanged(QAudio::State state);
    void closeOutput();

    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    quint64 m_lastId = 0;
    QThread *m_thread = nullptr;
    SpeechWorker *m_worker = nullptr;
    QPointer<QAudioSink> m_sink;
    QPointer<QIODevice> m_input; // the sink's
    QByteArray m_pending;        // samples the sink has not taken yet
    qsizetype m_pendingTotal = 0;
};

} // namespace speech
