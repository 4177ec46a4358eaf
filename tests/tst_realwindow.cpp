// The program as a player starts it: its own process and its own window on
// a real X server, closed the way a window manager's close button does.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "support/soundserver.h"

#include <sys/resource.h>
#include <xcb/xcb.h>

#include <memory>
#include <optional>

namespace {

constexpr int Patience = 30000;

// Runs xdotool and gives its output; nothing when it failed or hung.
std::optional<QString> xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(Patience)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// A connection of our own to the X server, for what xdotool cannot do.
class XServer {
public:
    XServer() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~XServer() { xcb_disconnect(m_connection); }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool connected() const { return xcb_connection_has_error(m_connection) == 0; }

    xcb_atom_t atom(const char *name)
    {
        const auto cookie = xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
            xcb_intern_atom_reply(m_connection, cookie, nullptr), &free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // What a window manager sends when the player clicks the close button.
    void askToClose(xcb_window_t window)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
        xcb_flush(m_connection);
    }

    // The sizes of the icons the window offers to task bars and switchers.
    QList<QSize> iconSizes(xcb_window_t window)
    {
        const auto cookie = xcb_get_property(m_connection, 0, window, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 0,
                                             1u << 20);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
            xcb_get_property_reply(m_connection, cookie, nullptr), &free);
        QList<QSize> sizes;
        if (!reply || reply->format != 32)
            return sizes;
        const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
        const auto length = static_cast<uint32_t>(xcb_get_property_value_length(reply.get())) / 4;
        for (uint32_t i = 0; i + 2 <= length;) {
            const uint32_t width = data[i];
            const uint32_t height = data[i + 1];
            sizes.append(QSize(int(width), int(height)));
            i += 2 + width * height;
        }
        return sizes;
    }

private:
    xcb_connection_t *m_connection;
};

// The program, started in an empty folder of its own.
struct Program {
    explicit Program(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        process.setWorkingDirectory(folder.path());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(STRAWMILL_EXECUTABLE), QStringList());
    }
    // With an Extra file already in its folder, under a file size limit
    // (ulimit -f) of that many bytes, its signals left as they are.
    Program(const QProcessEnvironment &environment, const QByteArray &extraFile, rlim_t fileSizeLimit)
    {
        QFile extra(folder.filePath(QStringLiteral("StrawmillExtra.txt")));
        if (!extra.open(QIODevice::WriteOnly) || extra.write(extraFile) != extraFile.size())
            return;
        extra.close();
        process.setWorkingDirectory(folder.path());
        process.setProcessEnvironment(environment);
        process.setChildProcessModifier([fileSizeLimit] {
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = fileSizeLimit;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        process.start(QStringLiteral(STRAWMILL_EXECUTABLE), QStringList());
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // The program's own visible top-level window, 0 when none came up.
    xcb_window_t window()
    {
        const std::optional<QString> found = xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                                       QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                       QString::number(process.processId()), QStringLiteral("--name"),
                                       QStringLiteral("^Strawmill$")});
        return found ? found->split(QLatin1Char('\n')).constFirst().toUInt() : 0;
    }

    // The program's visible window of that title (a message box), 0 when
    // none came up. --all: both the process and the title, not either.
    xcb_window_t titled(const QString &title)
    {
        const std::optional<QString> found = xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                                       QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--pid"), QString::number(process.processId()),
                                       QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
        return found ? found->split(QLatin1Char('\n')).constFirst().toUInt() : 0;
    }

    bool shows(const QString &title)
    {
        return xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--pid"), QString::number(process.processId()), QStringLiteral("--name"),
                        QLatin1Char('^') + title + QLatin1Char('$')})
            .has_value();
    }

    QTemporaryDir folder;
    QProcess process;
};

// Where on the given row of the window, counted from the left, the
// rightmost pixel that is not the background lies; -1 if none.
int rightmostDrawn(xcb_window_t window, int row)
{
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
    if (image.isNull() || row >= image.height())
        return -1;
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    for (int x = image.width() - 1; x >= 0; --x) {
        if (image.pixel(x, row) != background)
            return x;
    }
    return -1;
}

bool click(int x, int y, int times)
{
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
                      QString::number(y), QStringLiteral("click"), QStringLiteral("--repeat"),
                      QString::number(times), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")})
        .has_value();
}

// Chooses Start and gives a point on the card in the middle slot, which holds
// a card whichever place the right card drew; nothing when none came up.
std::optional<QPoint> startAndFindACard(xcb_window_t window)
{
    // No window manager here, so the window sits at the top-left corner of
    // the screen. "Start" is the first item of the menu bar.
    if (!click(24, 11, 1))
        return std::nullopt;
    const QStringList geometry =
        xdotool({QStringLiteral("getwindowgeometry"), QString::number(window)}).value_or(QString()).split(
            QLatin1Char('\n'));
    if (geometry.size() < 3)
        return std::nullopt;
    const int height = geometry.at(2).section(QLatin1Char('x'), -1).toInt();
    const int row = height / 3 + 40;
    QDeadlineTimer deadline(Patience);
    while (rightmostDrawn(window, row) <= 0 && !deadline.hasExpired())
        QTest::qWait(50);
    const int cardEdge = rightmostDrawn(window, row);
    if (cardEdge <= 0)
        return std::nullopt;
    return QPoint(cardEdge - 5, row);
}

// The program's settings in a folder of the test's own, so that a voice
// turned off on this machine stays out of the test.
QProcessEnvironment environmentWith(const QTemporaryDir &config, const QString &pulseServer)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("PULSE_SERVER"), pulseServer);
    return environment;
}

} // namespace

class RealWindowTest : public QObject {
    Q_OBJECT

private slots:
    void windowComesUpTitledAndClosesCleanly()
    {
        XServer x;
        QVERIFY(x.connected());
        Program program;
        QVERIFY(program.folder.isValid());
        QVERIFY(program.process.waitForStarted());
        const xcb_window_t window = program.window();
        QVERIFY2(window != 0, "no window came up");

        QCOMPARE(xdotool({QStringLiteral("getwindowname"), QString::number(window)}).value_or(QString()),
                 QStringLiteral("Strawmill"));
        const QList<QSize> icons = x.iconSizes(window);
        QVERIFY2(icons.contains(QSize(16, 16)) && icons.contains(QSize(32, 32)), "the window has no icon");

        x.askToClose(window);
        QVERIFY(program.process.waitForFinished(Patience));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        // History and settings have folders of their own: nothing lands here.
        QVERIFY(QDir(program.folder.path()).isEmpty());
    }

    // The feedback holds the window for 1.8 s and the close request waits
    // like any other input; then it must end the program without a crash.
    void closingDuringTheFeedbackEndsTheProgramCleanly()
    {
        Program program;
        answerAndCloseDuringTheFeedback(program);
    }

    // The answer given just before, and the game, abandoned, are kept.
    void closingDuringAGameKeepsItInTheHistory()
    {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        Program program(environment);
        answerAndCloseDuringTheFeedback(program);
        if (QTest::currentTestFailed())
            return;

        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
        db.setDatabaseName(home.filePath(QStringLiteral("data/strawmill/history.sqlite")));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT finished, shots, (SELECT count(*) FROM answers),"
                                          " (SELECT way FROM answers) FROM games")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 0);
        QCOMPARE(query.value(1).toInt(), 0);
        QCOMPARE(query.value(2).toInt(), 1);
        QCOMPARE(query.value(3).toString(), QStringLiteral("double-click"));
        QVERIFY(!query.next());
        query.finish();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("look"));
    }

    // Past a small file size limit a write fails with EFBIG, reported like
    // a full disk, and the program lives on: the history's message, then
    // Save as Extra's, the old list kept. The program's own signal
    // handling, nothing ignored for it here.
    void aFileSizeLimitIsReportedAndThePlayGoesOn()
    {
        XServer x;
        QVERIFY(x.connected());
        QTemporaryDir home;
        QProcessEnvironment environment = environmentWith(home, QStringLiteral("unix:") + home.filePath(QStringLiteral("none")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        const QByteArray old("1 Old\r\n");
        Program program(environment, old, 16);
        QVERIFY(program.process.waitForStarted());
        const xcb_window_t window = program.window();
        QVERIFY2(window != 0, "no window came up");

        // The history cannot be written: said once, and the game goes on.
        const xcb_window_t history = program.titled(QStringLiteral("Progress history"));
        QVERIFY2(history != 0, "no message about the history");
        QVERIFY(dismiss(history));
        QTRY_VERIFY_WITH_TIMEOUT(!program.shows(QStringLiteral("Progress history")), Patience);

        // Animals > Edit list shows the name list; its pop-up's last item is Save as Extra.
        QVERIFY(click(80, 11, 1)); // the Labels menu, then right along the menu bar
        for (int i = 0; i < 5; ++i)
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Right")}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("400"),
                         QStringLiteral("300"), QStringLiteral("click"), QStringLiteral("3")}));
        QTest::qWait(500);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Up")}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        const xcb_window_t saving = program.titled(QStringLiteral("Save as Extra"));
        QVERIFY2(saving != 0, "no Save as Extra message");
        QCOMPARE(program.process.state(), QProcess::Running);
        QVERIFY(dismiss(saving));
        // A window behind a message box takes no close request.
        QTRY_VERIFY_WITH_TIMEOUT(!program.shows(QStringLiteral("Save as Extra")), Patience);

        QFile extra(program.folder.filePath(QStringLiteral("StrawmillExtra.txt")));
        QVERIFY(extra.open(QIODevice::ReadOnly));
        QCOMPARE(extra.readAll(), old);
        QCOMPARE(QDir(program.folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"StrawmillExtra.txt"});
        // A history that cannot be written is no damaged one: it stays where it is.
        QCOMPARE(QDir(home.filePath(QStringLiteral("data/strawmill"))).entryList({QStringLiteral("*.broken*")}),
                 QStringList());

        x.askToClose(window);
        QVERIFY(program.process.waitForFinished(Patience));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
    }

    // The whole way from a click to the loudspeaker: the program's own
    // process, its sound through a PulseAudio server to a sink we record.
    void aClickedCardIsHeardOnTheSoundServer()
    {
        XServer x;
        QVERIFY(x.connected());
        testing::SoundServer server;
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        testing::SinkRecorder recorder(server);
        QVERIFY(recorder.started());
        QTemporaryDir config;
        Program program(environmentWith(config, server.address()));
        QVERIFY(program.process.waitForStarted());
        const xcb_window_t window = program.window();
        QVERIFY2(window != 0, "no window came up");
        const std::optional<QPoint> card = startAndFindACard(window);
        QVERIFY2(card, "no card came up");

        // A fifth of a second recorded, all of it silent, before the click.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.samples().size() > testing::SinkRecorder::SampleRate / 5 * 2, Patience);
        QCOMPARE(testing::loudSamples(recorder.samples()), 0);
        QVERIFY(click(card->x(), card->y(), 1));
        // At least a tenth of a second of a word.
        QTRY_VERIFY_WITH_TIMEOUT(testing::loudSamples(recorder.samples()) > testing::SinkRecorder::SampleRate / 10,
                                 Patience);

        x.askToClose(window);
        QVERIFY(program.process.waitForFinished(Patience));
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(!program.process.readAllStandardError().contains("not spoken"), "the program said it was silent");
    }

    // No sound server at all: every click and answer works as without
    // speech, the program says so in one line and ends normally.
    void withNoSoundServerThePlayGoesOn()
    {
        XServer x;
        QVERIFY(x.connected());
        QTemporaryDir config;
        Program program(environmentWith(config, QStringLiteral("unix:") + config.filePath(QStringLiteral("none"))));
        QVERIFY(program.process.waitForStarted());
        const xcb_window_t window = program.window();
        QVERIFY2(window != 0, "no window came up");
        const std::optional<QPoint> card = startAndFindACard(window);
        QVERIFY2(card, "no card came up");

        for (int round = 0; round < 2; ++round) {
            // The cards move after each answer; whichever is in the middle slot now.
            const int cardEdge = rightmostDrawn(window, card->y());
            QVERIFY(cardEdge > 0);
            // A pointer sent where it already is never arrives, so --sync would wait.
            QVERIFY(click(cardEdge - 5 - round, card->y(), 2));
            // The answer's feedback runs; the next round starts once it is over.
            QTRY_VERIFY_WITH_TIMEOUT(rightmostDrawn(window, card->y()) != cardEdge, Patience);
            QTest::qWait(2500);
        }
        x.askToClose(window);
        QVERIFY(program.process.waitForFinished(Patience));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        const QByteArray errors = program.process.readAllStandardError();
        QCOMPARE(errors.count("not spoken"), 1);
        QVERIFY2(!errors.contains("PulseAudio"), errors.constData());
    }

private:
    // OK on a message box: Return, with the pointer over it (no window
    // manager here, so the keyboard goes where the pointer is).
    static bool dismiss(xcb_window_t message)
    {
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
                        QString::number(message), QStringLiteral("20"), QStringLiteral("20"), QStringLiteral("key"),
                        QStringLiteral("Return")})
            .has_value();
    }

    void answerAndCloseDuringTheFeedback(Program &program)
    {
        XServer x;
        QVERIFY(x.connected());
        QVERIFY(program.process.waitForStarted());
        const xcb_window_t window = program.window();
        QVERIFY2(window != 0, "no window came up");

        const std::optional<QPoint> card = startAndFindACard(window);
        QVERIFY2(card, "no card came up");
        const int row = card->y();
        const int cardEdge = card->x() + 5;

        QVERIFY(click(card->x(), row, 2));
        // The card swells or turns into a face: the feedback is running.
        QTRY_VERIFY_WITH_TIMEOUT(rightmostDrawn(window, row) != cardEdge, Patience);
        x.askToClose(window);
        QVERIFY(program.process.waitForFinished(Patience));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
    }
};

QTEST_MAIN(RealWindowTest)
#include "tst_realwindow.moc"
