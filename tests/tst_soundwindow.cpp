// The window's sounds from end to end, in a real X server: heard on a
// PulseAudio server of the test's own, silent with Voice Off, and a window
// that keeps answering and a game that goes on, silently, when the sound
// server never answers, or stops and then dies under a word. Each case runs
// in a process of its own: Qt's sound engine stays with the first server it
// reaches, and each trouble is said once per run.
#include "qt/fonts.h"
#include "qt/quizwindow.h"
#include "speech/feedbacksounds.h"
#include "speech/outputworker.h"
#include "support/windowping.h"
#include "support/soundserver.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using ui::MenuId;

namespace {

// The longest the window may take to answer, from its first frame to its last.
constexpr int AnswersWithinMs = 100;

QStringList warnings;

// Lets the window run for a while. QTest::qWait would sleep between its
// rounds of events, and the window would seem to answer late.
void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Lets the window run until the condition holds; false when it never did.
bool settleUntil(const std::function<bool()> &condition, int patienceMs = 10000)
{
    QDeadlineTimer deadline(patienceMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        settle(20);
    }
    return true;
}

void keepWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        warnings.append(message);
}

QStringList notSpokenLines()
{
    return warnings.filter(QStringLiteral("not spoken"));
}

// A socket that takes every connection and never says a word.
class SilentServer {
public:
    SilentServer()
    {
        const QByteArray path = m_folder.filePath(QStringLiteral("pulse.sock")).toUtf8();
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 16) != 0) {
            ::close(m_listener);
            m_listener = -1;
            return;
        }
        m_thread = std::thread([this] {
            for (;;) {
                const int client = ::accept(m_listener, nullptr, nullptr);
                if (client < 0)
                    return; // shut down
                m_clients.push_back(client);
            }
        });
    }
    ~SilentServer()
    {
        if (m_listener >= 0) {
            ::shutdown(m_listener, SHUT_RDWR);
            m_thread.join();
            ::close(m_listener);
        }
        for (int client : m_clients)
            ::close(client);
    }
    bool listening() const { return m_listener >= 0; }
    QString address() const { return QStringLiteral("unix:") + m_folder.filePath(QStringLiteral("pulse.sock")); }

private:
    QTemporaryDir m_folder;
    int m_listener = -1;
    std::vector<int> m_clients;
    std::thread m_thread;
};

std::vector<qint16> samplesOf(const QByteArray &bytes)
{
    std::vector<qint16> samples(static_cast<size_t>(bytes.size()) / sizeof(qint16));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(qint16));
    return samples;
}

// How closely the recording follows the sound from where it starts, at the
// best shift within 50 ms of the first loud sample: 1 when it is the sound
// itself.
double likeness(const QByteArray &recording, const QByteArray &sound)
{
    const std::vector<qint16> heard = samplesOf(recording);
    const std::vector<qint16> wanted = samplesOf(sound);
    const auto firstLoud = [](const std::vector<qint16> &samples) {
        return std::find_if(samples.begin(), samples.end(), [](qint16 s) { return std::abs(s) > 1000; })
            - samples.begin();
    };
    const long offset = long(firstLoud(heard)) - long(firstLoud(wanted));
    const long shift = testing::SinkRecorder::SampleRate / 20; // 50 ms either way
    double best = 0;
    for (long lag = offset - shift; lag <= offset + shift; ++lag) {
        double both = 0, heardEnergy = 0, wantedEnergy = 0;
        for (size_t i = 0; i < wanted.size(); ++i) {
            const long j = long(i) + lag;
            const double h = j >= 0 && j < long(heard.size()) ? heard[size_t(j)] : 0;
            both += h * wanted[i];
            heardEnergy += h * h;
            wantedEnergy += double(wanted[i]) * wanted[i];
        }
        if (heardEnergy > 0 && wantedEnergy > 0)
            best = std::max(best, both / std::sqrt(heardEnergy * wantedEnergy));
    }
    return best;
}

} // namespace

class SoundWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Settings and history of this run alone: a voice turned off by an
        // earlier run would silence this one.
        QVERIFY(home.isValid());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        warnings.clear();
        qInstallMessageHandler(keepWarnings);
        ui::qt::installFontSubstitutions();
    }
    void cleanup()
    {
        qInstallMessageHandler(nullptr);
        for (const QString &line : std::as_const(warnings))
            qInfo().noquote() << "said:" << line;
    }

    // The three sounds reach the sink, each as it was made, at the moments
    // of the game; with Voice Off a whole game is silent.
    void theAnswersSoundsAreHeardAndVoiceOffSilencesThem()
    {
        testing::SoundServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        qputenv("PULSE_SERVER", server.address().toUtf8());
        testing::SinkRecorder recorder(server);
        QVERIFY(recorder.started());
        ui::qt::QuizWindow window;
        QVERIFY(showWindow(window));
        QTRY_VERIFY(!recorder.samples().isEmpty()); // recording before the game

        startShortGame(window);
        QList<qsizetype> marks; // where in the recording each answer began
        for (int card : {1, 2, 1}) { // right, wrong, right: the end of the game
            marks.append(recorder.samples().size());
            answer(window, card);
        }
        QVERIFY(window.form1().game().AnimalList.isEmpty());
        settle(1500); // the end's sound plays out
        marks.append(recorder.samples().size());

        const int rate = 22050; // espeak-ng's, at which the program makes its sounds
        QCOMPARE(testing::SinkRecorder::SampleRate, rate);
        const QByteArray right = speech::feedbackSound(ui::Sound::Right, rate).samples;
        const QByteArray wrong = speech::feedbackSound(ui::Sound::Wrong, rate).samples;
        const QByteArray won = speech::feedbackSound(ui::Sound::GameWon, rate).samples;
        const QByteArray recording = recorder.samples();
        const auto part = [&](int i) { return recording.mid(marks[i], marks[i + 1] - marks[i]); };
        // The last right answer's feedback and the end of the game come in one part.
        const QByteArray lastAnswer = part(2);
        const QByteArray afterTheSwell = lastAnswer.mid(qsizetype(rate) * 2 * 1800 / 1000);
        QVERIFY2(likeness(part(0), right) > 0.8, qPrintable(QString::number(likeness(part(0), right))));
        QVERIFY2(likeness(part(1), wrong) > 0.8, qPrintable(QString::number(likeness(part(1), wrong))));
        QVERIFY2(likeness(lastAnswer, right) > 0.8, qPrintable(QString::number(likeness(lastAnswer, right))));
        QVERIFY2(likeness(afterTheSwell, won) > 0.8, qPrintable(QString::number(likeness(afterTheSwell, won))));
        // Each sound is itself, not one of the others.
        QVERIFY(likeness(part(1), right) < 0.5);
        QVERIFY(likeness(part(0), wrong) < 0.5);

        window.action(MenuId::VoiceOff)->trigger();
        const qsizetype silentFrom = recorder.samples().size();
        startShortGame(window);
        for (int card : {1, 2, 1})
            answer(window, card);
        QVERIFY(window.form1().game().AnimalList.isEmpty());
        settle(1500);
        QCOMPARE(testing::loudSamples(recorder.samples().mid(silentFrom)), 0);
        QCOMPARE(notSpokenLines(), QStringList());
    }

    // A server that takes the connection and never answers: the window keeps
    // answering within a tenth of a second from the first card to the
    // report, and says once that there is no sound, however many words.
    void aServerThatNeverAnswersFreezesNothing()
    {
        SilentServer server;
        QVERIFY(server.listening());
        qputenv("PULSE_SERVER", server.address().toUtf8());
        ui::qt::QuizWindow window;
        QVERIFY(showWindow(window));
        testing::WindowPing heartbeat(quint32(window.winId()));
        QVERIFY(heartbeat.started());

        startShortGame(window);
        clickCards(window, 6);
        for (int card : {1, 2, 1})
            answer(window, card);
        QVERIFY(window.form1().game().AnimalList.isEmpty());
        QVERIFY(!window.model().printed.lines().empty()); // the report
        // A while later, when the speaker tries the server again.
        settle(int(speech::OutputWorker::FirstBackOff.count()) + 500);
        startShortGame(window);
        clickCards(window, 3);
        settle(1500);

        QVERIFY2(heartbeat.answers() > 50, qPrintable(QString::number(heartbeat.answers())));
        QVERIFY2(heartbeat.longestWaitMs() < AnswersWithinMs, qPrintable(QString::number(heartbeat.longestWaitMs())));
        QCOMPARE(notSpokenLines(),
                 QStringList{QStringLiteral("strawmill: the sound server does not answer; names are not spoken")});
    }

    // A real server stopped in the middle of a word, then killed while
    // stopped: the window keeps answering, the answers are judged, the
    // report comes, and one line says there is no sound.
    void aServerStoppedThenKilledUnderAWordFreezesNothing()
    {
        testing::SoundServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        qputenv("PULSE_SERVER", server.address().toUtf8());
        testing::SinkRecorder recorder(server);
        QVERIFY(recorder.started());
        ui::qt::QuizWindow window;
        QVERIFY(showWindow(window));
        QTRY_VERIFY(!recorder.samples().isEmpty()); // recording before the game
        testing::WindowPing heartbeat(quint32(window.winId()));
        QVERIFY(heartbeat.started());

        startShortGame(window);
        QTest::mouseClick(card(window, 1), Qt::LeftButton);
        // The word is being heard.
        QVERIFY(settleUntil([&] { return testing::loudSamples(recorder.samples(0)) > 0; }));
        const auto pid = pid_t(server.processId());
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        clickCards(window, 4);
        answer(window, 1);
        answer(window, 2);
        QCOMPARE(::kill(pid, SIGKILL), 0);
        clickCards(window, 4);
        answer(window, 1);
        const game::Game &game = window.form1().game();
        QVERIFY(game.AnimalList.isEmpty());
        QCOMPARE(game.Mistakes, 1);
        QVERIFY(!window.model().printed.lines().empty()); // the report
        settle(1500);

        QVERIFY2(heartbeat.answers() > 50, qPrintable(QString::number(heartbeat.answers())));
        QVERIFY2(heartbeat.longestWaitMs() < AnswersWithinMs, qPrintable(QString::number(heartbeat.longestWaitMs())));
        QCOMPARE(notSpokenLines(),
                 QStringList{QStringLiteral("strawmill: the sound server does not answer; names are not spoken")});
    }

private:
    QTemporaryDir home;

    static bool showWindow(ui::qt::QuizWindow &window)
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    static QWidget *card(ui::qt::QuizWindow &window, int index)
    {
        return window.findChild<QWidget *>(QStringLiteral("Label%1").arg(index));
    }

    // The duck and the cat: two animals, two cards each.
    static void startShortGame(ui::qt::QuizWindow &window)
    {
        ui::Form &form = window.model();
        for (int i = 0; i < form.NameList.count(); ++i)
            form.NameList.setChecked(i, i == 3 || i == 5);
        window.sync();
        window.action(MenuId::Start)->trigger();
        settle(100);
    }

    // Card 1 carries the right name. What the window system sends for a
    // double-click: press, release, double-click, release.
    static void answer(ui::qt::QuizWindow &window, int index)
    {
        QWidget *answered = card(window, index);
        QTest::mouseClick(answered, Qt::LeftButton);
        QTest::mouseDClick(answered, Qt::LeftButton);
        QTest::mouseRelease(answered, Qt::LeftButton);
        settle(200);
    }

    // Quick clicks, each a word asked for.
    static void clickCards(ui::qt::QuizWindow &window, int clicks)
    {
        for (int i = 0; i < clicks; ++i) {
            QTest::mouseClick(card(window, 1 + i % 2), Qt::LeftButton);
            settle(150);
        }
    }
};

QTEST_MAIN(SoundWindowTest)
#include "tst_soundwindow.moc"
