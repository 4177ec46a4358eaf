// The class server's speed against its targets, on a PostgreSQL cluster of
// its own (Unix socket only), run by hand (see RESULTS.md); not a test.
//   strawmill_classbench [--send-runs N] [--read-runs N] [--record-runs N]
#include "clock.h"
#include "stats.h"

#include "support/classfixture.h"
#include "support/pgserver.h"

#include "classroom/classview.h"
#include "classroom/sender.h"
#include "history/keeper.h"
#include "ui/platform.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Sends messages to stderr, answers every input request with an empty string and ignores popups,
// so a Keeper can run without a window.
class SilentDialogs : public ui::Dialogs {
public:
    void message(const QString &text, const QString &) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    QString input(const QString &, const QString &) override { return {}; }
    void popup(ui::MenuId) override {}
};

double msSince(long long startNs)
{
    return static_cast<double>(bench::monotonicNs() - startNs) / 1e6;
}

// Prints one Markdown table row: median, min - max and the quartiles to the given decimals. "met?"
// is "-" when the target begins with '-', otherwise "yes" or "NO" from met.
void row(const char *metric, const std::vector<double> &values, int decimals, const char *target, bool met)
{
    const bench::Summary s = bench::summarize(values);
    std::printf("| %s | %.*f | %.*f - %.*f (%.*f - %.*f) | %zu | %s | %s |\n", metric, decimals, s.median, decimals, s.min,
                decimals, s.max, decimals, s.q1, decimals, s.q3, s.count, target, *target == '-' ? "-" : met ? "yes" : "NO");
}

// The first line of /proc/loadavg, printed at the start and the end to show how busy the machine
// was during the run.
std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string line;
    std::getline(file, line);
    return line;
}

// Until the sender has nothing left to send.
void waitUpToDate(classroom::Sender &sender)
{
    QEventLoop loop;
    // Connected before start(), so that every state change emitted after it reaches the lambda;
    // the loop ends only at UpToDate with no answers and no games waiting.
    QObject::connect(&sender, &classroom::Sender::stateChanged, &loop, [&](const classroom::ClassState &state) {
        if (state.kind == classroom::ClassState::Kind::UpToDate && state.answers == 0 && state.games == 0)
            loop.quit();
    });
    sender.start();
    loop.exec();
}

// One answer noted and written, the sender busy or not.
std::vector<double> timeRecording(const QString &path, int runs, classroom::Sender *sender)
{
    // A game is opened and stored before the timed loop, so each timed step adds one answer to an
    // existing game.
    SilentDialogs dialogs;
    history::Keeper keeper(path, dialogs);
    keeper.open();
    keeper.gameStarted({QStringLiteral("English"), 3, QStringLiteral("farm-animals")});
    keeper.store();
    if (sender)
        sender->start();
    const ui::AnswerEvent answer{QStringLiteral("English"), 3, 7, QStringLiteral("Goose"), QStringLiteral("Duck"),
                                 ui::AnswerWay::Drop, false, QStringLiteral("farm-animals"), QStringLiteral("7")};
    std::vector<double> times;
    // The first 20 passes, with i below 0, warm up and are not kept, so exactly runs times are
    // returned.
    for (int i = -20; i < runs; ++i) {
        keeper.animalShown();
        const long long start = bench::monotonicNs();
        // Only answered() and store() are timed; animalShown() before them stays outside the
        // measurement.
        keeper.answered(answer);
        keeper.store();
        if (i >= 0)
            times.push_back(msSince(start));
        QCoreApplication::processEvents(); // the sender's state reaches this thread as it would the window
    }
    // Closes the game, so the file is left with a finished game.
    keeper.gameEnded({1, 1, QStringLiteral("0"), false, 0});
    keeper.store();
    return times;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int sendRuns = 5;
    int readRuns = 20;
    int recordRuns = 2000;
    // Reads flag and value pairs. An unknown flag is skipped, and a value that is non-numeric or
    // below 1 becomes 1 through atoi and max; a trailing flag without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const int value = std::max(1, std::atoi(argv[i + 1]));
        if (arg == "--send-runs")
            sendRuns = value;
        else if (arg == "--read-runs")
            readRuns = value;
        else if (arg == "--record-runs")
            recordRuns = value;
    }
    std::printf("load average at start: %s\n", loadAverage().c_str());

    // The cluster needs both logins; if setup or either login fails, the benchmark exits with 1.
    testing::PgServer server;
    if (!server.setUp() || !server.addLogin(QStringLiteral("machine"), QStringLiteral("strawmill_machine"))
        || !server.addLogin(QStringLiteral("teacher"), QStringLiteral("strawmill_teacher"))) {
        std::fprintf(stderr, "no server: %s\n", qPrintable(server.error()));
        return 1;
    }
    // Ties the teacher login to class 1A, which the senders and the million filled rows also use.
    server.psql(QStringLiteral("INSERT INTO strawmill.class_teachers VALUES ('teacher', '1A')"));
    QTemporaryDir dir;

    // 10,000 waiting answers (20 games of 500), from the sender's start to
    // "up to date".
    std::vector<double> sendSeconds;
    // Each run empties the server tables and writes a new file of 20 games of 500 answers, so all
    // 10,000 answers are sent fresh every time.
    for (int run = 0; run < sendRuns; ++run) {
        server.psql(QStringLiteral("TRUNCATE strawmill.answers, strawmill.games, strawmill.pupils, strawmill.pupil_entries, strawmill.pupil_games"));
        const QString path = dir.filePath(QStringLiteral("send-%1.sqlite").arg(run));
        testing::writeGames(path, QStringLiteral("Mia"), 20, 500);
        classroom::SenderOptions options;
        options.historyPath = path;
        options.className = QStringLiteral("1A");
        options.connectOptions = server.connectOptions(QStringLiteral("machine"));
        classroom::Sender sender(options);
        const long long start = bench::monotonicNs();
        waitUpToDate(sender);
        sendSeconds.push_back(msSince(start) / 1000);
    }
    // After the last run, equal counts mean no answer id was stored twice.
    const QString stored = server.psql(QStringLiteral("SELECT count(*), count(DISTINCT id) FROM strawmill.answers"));

    // Recording an answer: alone, and while the sender sends a backlog of
    // 10,000 answers from the same file.
    const QString quiet = dir.filePath(QStringLiteral("record-quiet.sqlite"));
    testing::writeGames(quiet, QStringLiteral("Player 1"), 1, 10);
    // nullptr means no sender is running: the quiet baseline.
    const std::vector<double> recordQuiet = timeRecording(quiet, recordRuns, nullptr);
    // Emptied again so that the busy sender has its whole backlog of 10,000 answers to send while
    // answers are recorded.
    server.psql(QStringLiteral("TRUNCATE strawmill.answers, strawmill.games, strawmill.pupils, strawmill.pupil_entries, strawmill.pupil_games"));
    const QString busy = dir.filePath(QStringLiteral("record-busy.sqlite"));
    testing::writeGames(busy, QStringLiteral("Player 1"), 20, 500);
    classroom::SenderOptions busyOptions;
    busyOptions.historyPath = busy;
    busyOptions.className = QStringLiteral("1A");
    busyOptions.connectOptions = server.connectOptions(QStringLiteral("machine"));
    // Polls every 50 ms while it works alongside the recording.
    busyOptions.poll = std::chrono::milliseconds(50);
    std::vector<double> recordBusy;
    {
        // The sender lives only in this block and is destroyed once the recording has been timed,
        // before the fill starts.
        classroom::Sender sender(busyOptions);
        recordBusy = timeRecording(busy, recordRuns, &sender);
    }

    // Class progress over 1,000,000 answers from 500 pupils of one class.
    server.psql(QStringLiteral("TRUNCATE strawmill.answers, strawmill.games, strawmill.pupils, strawmill.pupil_entries, strawmill.pupil_games"));
    const long long fillStart = bench::monotonicNs();
    bool filled = false;
    // Each g from 1 to 1,000,000 gives pupil g % 500 and picture 1 + (g / 500) % 20. The answer is
    // wrong when (g / 500 + g % 500) % 7 is 0: g = 7 gives 'Pupil 7', right 'Animal 1', chosen
    // 'Animal 2'. The attempt is 2 when g % 3 is 0, and a pupil's rows in each block of 12,500
    // share one game id.
    const QString fill = server.psql(QStringLiteral(
        "INSERT INTO strawmill.answers (id, class, pupil, answered, language, card_count, picture, right_name,"
        " chosen_name, way, correct, attempt, ms_shown, game_id)"
        " SELECT gen_random_uuid(), '1A', 'Pupil ' || (g % 500), timestamptz '2026-01-05 08:00+00' + g * interval '2 seconds',"
        " 'English', 3, 1 + (g / 500) % 20, 'Animal ' || (1 + (g / 500) % 20),"
        " CASE WHEN (g / 500 + g % 500) % 7 = 0 THEN 'Animal ' || (1 + (g / 500 + 1) % 20) ELSE 'Animal ' || (1 + (g / 500) % 20) END,"
        " 'drop', (g / 500 + g % 500) % 7 <> 0, 1 + (g % 3 = 0)::int, 900,"
        " md5('game ' || (g % 500) || '/' || (g / 12500))::uuid FROM generate_series(1, 1000000) g"),
        QStringLiteral("postgres"), &filled);
    // Refreshes the planner's statistics after the bulk insert; fillSeconds includes this step.
    server.psql(QStringLiteral("VACUUM ANALYZE"));
    const double fillSeconds = msSince(fillStart) / 1000;
    if (!filled) {
        std::fprintf(stderr, "fill: %s\n", qPrintable(fill));
        return 1;
    }
    std::vector<double> readWarm;
    std::vector<double> readWithConnect;
    qsizetype pupils = 0;
    qsizetype mixedUp = 0;
    // Three warm-up reads, with run below 0, are not kept. Each pass opens its own named
    // connection, so readWithConnect includes the connect time.
    for (int run = -3; run < readRuns; ++run) {
        const long long start = bench::monotonicNs();
        const QString name = QStringLiteral("teacher-%1").arg(run);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setConnectOptions(server.connectOptions(QStringLiteral("teacher")));
            if (!db.open()) {
                std::fprintf(stderr, "teacher: %s\n", qPrintable(db.lastError().text()));
                return 1;
            }
            const long long connected = bench::monotonicNs();
            QString error;
            const auto rows = classroom::readClassProgress(db, &error);
            if (!rows) {
                std::fprintf(stderr, "read: %s\n", qPrintable(error));
                return 1;
            }
            if (run >= 0) {
                readWarm.push_back(msSince(connected));
                readWithConnect.push_back(msSince(start));
            }
            // Overwritten on every pass, so the details show the counts from the last read.
            pupils = rows->pupils.size();
            mixedUp = 0;
            for (const auto &pupil : rows->pupils)
                mixedUp += pupil.mixedUp.size();
        }
        QSqlDatabase::removeDatabase(name);
    }
    // A DISTINCT ON query over pupil_entries, analysed as the teacher login, so current_user picks
    // that teacher's hidden machines.
    const QString plan = server.psql(
        QStringLiteral("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, SUMMARY ON)"
                       " SELECT DISTINCT ON (class, pupil, set_key, entry_key) class, pupil, set_key, entry_key, right_name,"
                       " chosen_name, correct, answered FROM strawmill.pupil_entries"
                       " WHERE sent_by NOT IN (SELECT h.machine FROM strawmill.hidden_machines h WHERE h.teacher = current_user)"
                       " ORDER BY class, pupil, set_key, entry_key, answered DESC"),
        QStringLiteral("teacher"));

    std::printf("\n| metric | median | spread: min - max (IQR) | runs | target | met? |\n|---|---:|---|---:|---|---|\n");
    const bench::Summary send = bench::summarize(sendSeconds);
    // The target counts as met only if the slowest run, not the median, stays within 3 s.
    row("9. 10,000 waiting answers sent over the Unix socket, start to up to date (s)", sendSeconds, 3, "<= 3",
        send.max <= 3);
    row("9. recording one answer: noted and written, no sender (ms)", recordQuiet, 3, "-", true);
    row("9. the same while the sender sends 10,000 answers from that file (ms)", recordBusy, 3, "-", true);
    const bench::Summary read = bench::summarize(readWithConnect);
    // Likewise, the slowest connect-and-read must stay within 300 ms.
    row("9. Class progress, 1,000,000 answers from 500 pupils: connect and read (ms)", readWithConnect, 1, "<= 300",
        read.max <= 300);
    row("9. the same on an open connection (ms)", readWarm, 1, "-", true);
    std::printf("\nDetails\n- server rows after each send run: %s (count, distinct ids)\n", qPrintable(stored));
    std::printf("- filling 1,000,000 answers in one statement, summaries included: %.1f s\n", fillSeconds);
    std::printf("- the class view: %lld pupils, %lld animals still mixed up\n", static_cast<long long>(pupils),
                static_cast<long long>(mixedUp));
    std::printf("- the class view's plan, as the teacher:\n%s\n", qPrintable(plan));
    std::printf("load average at end: %s\n", loadAverage().c_str());
    return 0;
}
