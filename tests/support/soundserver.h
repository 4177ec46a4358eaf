#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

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
    // The server's process, for a test that stops or kills it.
    qint64 processId() const { return m_server.processId(); }

private:
    QTemporaryDir m_folder;
    QProcess m_server;
    int m_sineFrequency = 0;
};

// A way to the server that passes everything at once, except that, asked to,
// it holds each large write (a sound's samples) and what comes after it for
// a while, as a busy server takes a sound late.
class SlowLink {
public:
    explicit SlowLink(const SoundServer &server);
    ~SlowLink();
    SlowLink(const SlowLink &) = delete;
    SlowLink &operator=(const SlowLink &) = delete;

    bool listening() const { return m_listener >= 0; }
    // For PULSE_SERVER.
    QString address() const;
    // For PULSE_CLIENTCONFIG: a link passes no file descriptors, so the
    // client must send its samples through the socket, not shared memory.
    QString clientConfig() const;
    void holdSamples(int milliseconds) { m_holdMs = milliseconds; }

private:
    void run();

    QTemporaryDir m_folder;
    QByteArray m_serverPath;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_holdMs{0};
    std::thread m_thread;
};

// Records what the sink plays, as 16-bit mono samples at 22050 Hz.
class SinkRecorder {
public:
    SinkRecorder(const SoundServer &server);
    ~SinkRecorder();
    SinkRecorder(const SinkRecorder &) = delete;
    SinkRecorder &operator=(const SinkRecorder &) = delete;

    bool started() { return m_recorder.waitForStarted(); }
    // Everything recorded so far, after waiting up to waitMs for more.
    const QByteArray &samples(int waitMs = 10);

    static constexpr int SampleRate = 22050;

private:
    QProcess m_recorder;
    QByteArray m_samples;
};

// How many samples are louder than a quiet room.
int loudSamples(const QByteArray &samples);
// How many samples lie from the first loud one to the last, both counted; 0
// when none is loud.
int loudSpan(const QByteArray &samples);

} // namespace testing
