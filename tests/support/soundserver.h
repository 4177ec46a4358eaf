#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testing {

// A PulseAudio server of the test's own, with one sink that plays into
// nothing, reached through a socket in a temporary folder.
class SoundServer {
public:
    SoundServer() = default;
    ~SoundServer();
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    // Before start(): a source that plays a steady tone, as the default
    // input, in place of a microphone.
    void addSineSource(int frequency) { m_sineFrequency = frequency; }
    QString sineSource() const { return QStringLiteral("strawmill_sine"); }

    // Starts the server and waits until it answers; false, with what went
    // wrong, otherwise.
    bool start(QString *error);
    // For PULSE_SERVER.
    QString address() const;
    QString monitor() const { return QStringLiteral("strawmill_test.monitor"); }

private:
    QTemporaryDir m_folder;
    QProcess m_server;
    int m_sineFrequency = 0;
};

// Records what the sink plays, as 16-bit mono samples at 22050 Hz.
class SinkRecorder {
public:
    SinkRecorder(const SoundServer &server);
    ~SinkRecorder();
    SinkRecorder(const SinkRecorder &) = delete;
    SinkRecorder &operator=(const SinkRecorder &) = delete;

    bool started() { return m_recorder.waitForStarted(); }
    // Everything recorded so far.
    const QByteArray &samples();

    static constexpr int SampleRate = 22050;

private:
    QProcess m_recorder;
    QByteArray m_samples;
};

// How many samples are louder than a quiet room.
int loudSamples(const QByteArray &samples);

} // namespace testing
