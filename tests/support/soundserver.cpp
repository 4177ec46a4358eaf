#include "support/soundserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdlib>
#include <cstring>

namespace testing {

namespace {

constexpr int Patience = 15000;

QProcessEnvironment privateEnvironment(const QString &folder)
{
    // The server keeps its cookie and state under HOME and the runtime folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    return environment;
}

bool answers(const QString &address)
{
    QProcess client;
    client.start(QStringLiteral("pactl"), {QStringLiteral("--server=") + address, QStringLiteral("info")});
    return client.waitForFinished(Patience) && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
}

} // namespace

SoundServer::~SoundServer()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(Patience)) {
        m_server.kill();
        m_server.waitForFinished();
    }
}

bool SoundServer::start(QString *error)
{
    if (!m_folder.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString script = m_folder.filePath(QStringLiteral("server.pa"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    file.write("load-module module-null-sink sink_name=strawmill_test\n"
               "set-default-sink strawmill_test\n"
               "load-module module-native-protocol-unix auth-anonymous=1 socket="
               + m_folder.filePath(QStringLiteral("pulse.sock")).toUtf8() + "\n");
    if (m_sineFrequency > 0) {
        file.write("load-module module-sine-source source_name=" + sineSource().toUtf8()
                   + " frequency=" + QByteArray::number(m_sineFrequency) + "\n"
                   + "set-default-source " + sineSource().toUtf8() + "\n");
    }
    file.close();

    m_server.setProcessEnvironment(privateEnvironment(m_folder.path()));
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -n: only the modules above; it runs until the test ends it.
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--system=false"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--log-level=error"), QStringLiteral("-F"), script});
    if (!m_server.waitForStarted(Patience)) {
        *error = QStringLiteral("pulseaudio did not start: ") + m_server.errorString();
        return false;
    }
    const QDeadlineTimer deadline(Patience);
    while (!deadline.hasExpired()) {
        if (m_server.state() == QProcess::NotRunning) {
            *error = QStringLiteral("pulseaudio ended at once");
            return false;
        }
        if (QFile::exists(m_folder.filePath(QStringLiteral("pulse.sock"))) && answers(address()))
            return true;
        QThread::msleep(100);
    }
    *error = QStringLiteral("pulseaudio did not answer");
    return false;
}

QString SoundServer::address() const
{
    return QStringLiteral("unix:") + m_folder.filePath(QStringLiteral("pulse.sock"));
}

SinkRecorder::SinkRecorder(const SoundServer &server)
{
    m_recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_recorder.start(QStringLiteral("parec"),
                     {QStringLiteral("--server=") + server.address(), QStringLiteral("--device=") + server.monitor(),
                      QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                      QStringLiteral("--rate=%1").arg(SampleRate), QStringLiteral("--channels=1"),
                      QStringLiteral("--latency-msec=20")});
}

SinkRecorder::~SinkRecorder()
{
    if (m_recorder.state() == QProcess::NotRunning)
        return;
    m_recorder.kill();
    m_recorder.waitForFinished();
}

const QByteArray &SinkRecorder::samples()
{
    m_recorder.waitForReadyRead(10);
    m_samples += m_recorder.readAllStandardOutput();
    return m_samples;
}

int loudSamples(const QByteArray &samples)
{
    int loud = 0;
    for (qsizetype i = 0; i + 1 < samples.size(); i += 2) {
        qint16 sample = 0;
        std::memcpy(&sample, samples.constData() + i, sizeof sample);
        if (std::abs(int(sample)) > 1000)
            ++loud;
    }
    return loud;
}

} // namespace testing
