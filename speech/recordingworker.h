#pragma once

#include "ui/voiceinput.h"

#include <QAudio>
#include <QAudioFormat>
#include <QObject>
#include <QPointer>

#include <vector>

class QAudioSource;
class QIODevice;
class QTimer;

namespace speech {

// Lives on the recording thread and owns the audio input while a word is
// recorded. Takes are numbered, so that the answer to a stopped or
// abandoned take is known as such.
class RecordingWorker : public QObject {
    Q_OBJECT
public:
    RecordingWorker();
    ~RecordingWorker() override;

    void check();
    void start(quint64 take, int longestMs);
    void stop(quint64 take);
    // The take, if any, is dropped unanswered and the input closed.
    void abandon();

Q_SIGNALS:
    void checked(const QString &whyNot);
    void level(quint64 take, float value);
    void finished(quint64 take, const ui::Take &result);

private:
    QString whyNoInput();
    void readAvailable();
    void stateChanged(QAudio::State state);
    // unavailable: the microphone cannot be used at all, not this take only.
    void finish(const QString &problem, bool unavailable = false);
    void closeInput();

    QPointer<QAudioSource> m_source;
    QPointer<QIODevice> m_input; // the source's
    QTimer *m_guard = nullptr;
    QAudioFormat m_format;
    std::vector<qint16> m_samples;
    qsizetype m_longest = 0;   // samples
    qsizetype m_metered = 0;   // samples already shown on the level meter
    quint64 m_take = 0;
};

} // namespace speech
