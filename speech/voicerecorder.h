#pragma once

#include "ui/voiceinput.h"

#include <QObject>

class QThread;

namespace speech {

class RecordingWorker;

// Records a word from the default audio input (QMediaDevices,
// QAudioSource) on a thread of its own: PulseAudio's calls block while the
// server stalls, and the window must not. The word is cut to its sounding
// part, brought to espeak-ng's loudness and handed back as a WAVE file.
class VoiceRecorder : public QObject, public ui::VoiceInput {
    Q_OBJECT
public:
    explicit VoiceRecorder(QObject *parent = nullptr);
    ~VoiceRecorder() override;

    void setListener(Listener listener) override;
    void check() override;
    void start() override;
    void stop() override;

    bool recording() const { return m_recording; }

Q_SIGNALS:
    void checked(const QString &whyNot);
    void levelChanged(float level);
    void finished(const ui::Take &take);

private:
    void startWorker();
    void workerFinished(quint64 take, const ui::Take &result);

    QThread *m_thread = nullptr;
    RecordingWorker *m_worker = nullptr;
    Listener m_listener;
    quint64 m_take = 0;
    bool m_recording = false;
};

} // namespace speech
