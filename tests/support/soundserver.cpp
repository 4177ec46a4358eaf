/*
 * Runs a private PulseAudio server for a test, with three helpers around it. SoundServer writes a
 * startup script into its temporary folder, starts the server with an environment that points into
 * that folder, and polls until pactl gets an answer over the socket. SlowLink listens on a socket
 * of its own and, on a thread, relays each accepted client to the server's socket, holding client
 * data for a while when asked. SinkRecorder runs parec on the sink's monitor and collects raw
 * 16-bit samples, which loudSamples and loudSpan then measure.
 */
#include "support/soundserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing {

namespace {

// Milliseconds allowed for the server to start, answer or end, and for pactl to finish, so a stuck
// step costs at most 15 s.
constexpr int Patience = 15000;

QProcessEnvironment privateEnvironment(const QString &folder)
{
    // The server keeps its cookie and state under HOME and the runtime folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    // Callers pass the server's temporary folder, so each SoundServer's configuration stays apart
    // from the user's and from other servers'.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    return environment;
}

// True only when pactl, pointed at the address, exits normally with status 0 within Patience; a
// server still starting, or no pactl at all, gives false.
bool answers(const QString &address)
{
    QProcess client;
    client.start(QStringLiteral("pactl"), {QStringLiteral("--server=") + address, QStringLiteral("info")});
    return client.waitForFinished(Patience) && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
}

} // namespace

// Asks the server to end with SIGTERM first and kills it only if it has not ended within Patience;
// a server never started, or already ended, is left alone.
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
    // Without the temporary folder there is nowhere for the script or the socket.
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
    // The null sink takes whatever is played, and the native protocol module opens the socket in
    // the temporary folder with anonymous access, so clients need no cookie.
    file.write("load-module module-null-sink sink_name=strawmill_test\n"
               "set-default-sink strawmill_test\n"
               "load-module module-native-protocol-unix auth-anonymous=1 socket="
               + m_folder.filePath(QStringLiteral("pulse.sock")).toUtf8() + "\n");
    // Only when addSineSource was given a positive frequency before start; a later call cannot
    // reach a script already written.
    if (m_sineFrequency > 0) {
        file.write("load-module module-sine-source source_name=" + sineSource().toUtf8()
                   + " frequency=" + QByteArray::number(m_sineFrequency) + "\n"
                   + "set-default-source " + sineSource().toUtf8() + "\n");
    }
    file.close();

    // Set before start(), since QProcess applies the environment and channel mode when it
    // launches.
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
    // Polls every 100 ms for up to Patience: a server that exits is reported at once, and pactl is
    // run only once the socket file exists.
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

// The "unix:" prefix marks a socket path for PulseAudio; SlowLink strips these five characters to
// get the bare path.
QString SoundServer::address() const
{
    return QStringLiteral("unix:") + m_folder.filePath(QStringLiteral("pulse.sock"));
}

namespace {

// Returns a listening socket bound to path with a backlog of 16, or -1 when creating, binding or
// listening fails; address was zeroed, so the copied path stays terminated.
int listenAt(const QByteArray &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Returns a socket connected to path, or -1 when the connection fails.
int connectTo(const QByteArray &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// send may take only part of the buffer, so it loops until everything is sent; an error or zero
// return gives false, and the caller then drops the pair.
bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        // A peer gone is a closed pair, not a reason to end the test.
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// One client's connection and the server's, and what waits to go to the server.
struct Pair {
    int client;
    int server;
    // Chunks read from the client while holding, in arrival order, sent together once heldUntil
    // has passed.
    std::deque<std::vector<char>> held;
    // A new pair's value is the clock's epoch, which has always passed, so nothing is held until a
    // large write sets it.
    std::chrono::steady_clock::time_point heldUntil;
};

} // namespace

// mid(5) drops the "unix:" of the server's address, leaving the socket path; any failure below
// leaves m_listener at -1 and no thread, which listening() reports.
SlowLink::SlowLink(const SoundServer &server)
    : m_serverPath(server.address().mid(5).toUtf8())
{
    if (!m_folder.isValid() || ::pipe2(m_wake, O_CLOEXEC) != 0)
        return;
    // Written before the thread starts, so a client given clientConfig() already finds it.
    QFile config(clientConfig());
    if (!config.open(QIODevice::WriteOnly) || config.write("enable-shm = no\nenable-memfd = no\n") < 0)
        return;
    config.close();
    m_listener = listenAt(m_folder.filePath(QStringLiteral("link.sock")).toUtf8());
    if (m_listener >= 0)
        m_thread = std::thread([this] { run(); });
}

// A byte on the wake pipe makes the thread's poll return and leave its loop, closing every pair,
// before the descriptors it polls are closed here.
SlowLink::~SlowLink()
{
    if (m_thread.joinable()) {
        const char stop = 0;
        [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    for (int fd : {m_listener, m_wake[0], m_wake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

QString SlowLink::address() const
{
    return QStringLiteral("unix:") + m_folder.filePath(QStringLiteral("link.sock"));
}

QString SlowLink::clientConfig() const
{
    return m_folder.filePath(QStringLiteral("client.conf"));
}

// Each round polls the wake pipe, the listener and both ends of every pair. The timeout is -1,
// waiting for ever, while nothing is held; otherwise it is the shortest time until a held pair may
// flush, floored at 0: with one pair due in 250 ms and another overdue, poll waits 0 ms.
void SlowLink::run()
{
    using Clock = std::chrono::steady_clock;
    // A single read of at least this many bytes counts as a sound's samples and may start a hold.
    constexpr ssize_t LargeWrite = 4096; // commands are smaller; samples come in tens of kilobytes
    std::vector<Pair> pairs;
    // One 64 KiB buffer serves every read; held chunks are copied out of it.
    std::vector<char> buffer(1 << 16);
    for (;;) {
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        int timeout = -1;
        const Clock::time_point now = Clock::now();
        for (const Pair &pair : pairs) {
            fds.push_back({pair.client, POLLIN, 0});
            fds.push_back({pair.server, POLLIN, 0});
            if (!pair.held.empty()) {
                const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(pair.heldUntil - now).count();
                timeout = timeout < 0 ? int(std::max<long long>(wait, 0)) : std::min(timeout, int(std::max<long long>(wait, 0)));
            }
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0)
            return;
        if (fds[0].revents)
            break;
        // Only the pairs just polled; one accepted now waits for the next round.
        const size_t polled = pairs.size();
        // Each accepted client gets its own connection to the server; when the server cannot be
        // reached the client is closed at once.
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = client >= 0 ? connectTo(m_serverPath) : -1;
            if (server >= 0)
                pairs.push_back({client, server, {}, {}});
            else if (client >= 0)
                ::close(client);
        }
        std::vector<size_t> closed;
        // fds[2 + 2i] and fds[3 + 2i] follow the order the pairs were pushed above.
        for (size_t i = 0; i < polled; ++i) {
            Pair &pair = pairs[i];
            bool open = true;
            const pollfd &fromClient = fds[2 + 2 * i];
            const pollfd &fromServer = fds[3 + 2 * i];
            // Server data is never held: it goes straight to the client, and a failed read, a
            // closed server or a failed write marks the pair for closing.
            if (fromServer.revents) {
                const ssize_t got = ::read(pair.server, buffer.data(), buffer.size());
                open = got > 0 && writeAll(pair.client, buffer.data(), size_t(got));
            }
            if (open && fromClient.revents) {
                const ssize_t got = ::read(pair.client, buffer.data(), buffer.size());
                if (got <= 0) {
                    open = false;
                } else {
                    // A hold starts only when nothing is held yet: with m_holdMs 300, an 8192-byte
                    // read sets heldUntil to now + 300 ms and is queued, and every read after it,
                    // large or small, joins the queue so the server sees the bytes in order.
                    if (pair.held.empty() && got >= LargeWrite && m_holdMs > 0)
                        pair.heldUntil = Clock::now() + std::chrono::milliseconds(m_holdMs.load());
                    if (pair.held.empty() && Clock::now() >= pair.heldUntil)
                        open = writeAll(pair.server, buffer.data(), size_t(got));
                    else
                        pair.held.emplace_back(buffer.begin(), buffer.begin() + got);
                }
            }
            // Flushes even on a round where the client sent nothing, which is why poll's timeout
            // follows heldUntil.
            if (open && !pair.held.empty() && Clock::now() >= pair.heldUntil) {
                for (const std::vector<char> &chunk : pair.held)
                    open = open && writeAll(pair.server, chunk.data(), chunk.size());
                pair.held.clear();
            }
            if (!open)
                closed.push_back(i);
        }
        // Erased from the back so the indices still to erase stay valid.
        for (auto i = closed.rbegin(); i != closed.rend(); ++i) {
            ::close(pairs[*i].client);
            ::close(pairs[*i].server);
            pairs.erase(pairs.begin() + std::ptrdiff_t(*i));
        }
    }
    for (const Pair &pair : pairs) {
        ::close(pair.client);
        ::close(pair.server);
    }
}

// parec writes raw little-endian 16-bit mono at SampleRate, so each second recorded is 44,100
// bytes on standard output.
SinkRecorder::SinkRecorder(const SoundServer &server)
{
    m_recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_recorder.start(QStringLiteral("parec"),
                     {QStringLiteral("--server=") + server.address(), QStringLiteral("--device=") + server.monitor(),
                      QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                      QStringLiteral("--rate=%1").arg(SampleRate), QStringLiteral("--channels=1"),
                      QStringLiteral("--latency-msec=20")});
}

// Killed outright; anything recorded and not yet read is dropped.
SinkRecorder::~SinkRecorder()
{
    if (m_recorder.state() == QProcess::NotRunning)
        return;
    m_recorder.kill();
    m_recorder.waitForFinished();
}

// With waitMs 0 or less it takes only what is already buffered. Samples accumulate across calls in
// the member it returns.
const QByteArray &SinkRecorder::samples(int waitMs)
{
    if (waitMs > 0)
        m_recorder.waitForReadyRead(waitMs);
    m_samples += m_recorder.readAllStandardOutput();
    return m_samples;
}

namespace {

// Takes sample number index, two bytes each, through memcpy so the read need not be aligned; loud
// means a magnitude above 1000.
bool loud(const QByteArray &samples, qsizetype index)
{
    qint16 sample = 0;
    std::memcpy(&sample, samples.constData() + 2 * index, sizeof sample);
    return std::abs(int(sample)) > 1000;
}

} // namespace

int loudSamples(const QByteArray &samples)
{
    int count = 0;
    // An odd trailing byte is ignored, since size / 2 rounds down.
    for (qsizetype i = 0; i < samples.size() / 2; ++i)
        count += loud(samples, i) ? 1 : 0;
    return count;
}

// Example: samples 0, 0, 2000, 0, -3000, 0 give first 2 and last 4, so 3; with no loud sample
// first reaches count and the result is 0.
int loudSpan(const QByteArray &samples)
{
    const qsizetype count = samples.size() / 2;
    qsizetype first = 0;
    while (first < count && !loud(samples, first))
        ++first;
    qsizetype last = count - 1;
    while (last > first && !loud(samples, last))
        --last;
    return first < count ? int(last - first + 1) : 0;
}

} // namespace testing
