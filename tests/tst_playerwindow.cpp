// The Player menu and the progress window, in the real window offscreen.
#include "ui/lastingsettings.h"
#include "support/fakes.h"
#include "support/history.h"
#include "support/ownmount.h"

#include "history/progress.h"
#include "qt/progressmodel.h"
#include "qt/progresswindow.h"
#include "qt/quizwindow.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QScatterSeries>
#include <QMenuBar>
#include <QSettings>
#include <QTest>

using namespace testing;
using ui::MenuId;

namespace {

class NoPause : public ui::Pause {
public:
    // Ignores the time asked for, so games advance without waiting.
    void pause(int) override {}
};

// Answers the player dialogs from the test's script. askName records every prompt shown and hands
// out names in order, returning no value once they run out, as Cancel does. saveFileName records
// the name offered and returns saveAs.
class ScriptedPrompts : public ui::qt::PlayerPrompts {
public:
    std::optional<QString> askName(const QString &prompt, const QString &) override
    {
        prompts.append(prompt);
        if (names.isEmpty())
            return std::nullopt;
        return names.takeFirst();
    }
    bool confirm(const QString &, const QString &) override { return confirms; }
    QString saveFileName(const QString &offered, const QString &) override
    {
        suggested = offered;
        return saveAs;
    }

    QStringList names;
    QString suggested;
    QStringList prompts;
    bool confirms = true;
    QString saveAs;
};

// A file system of the test's own, to be made read-only; empty when it
// could not be mounted.
QString ownDisk;
// Why ownDisk is empty; the read-only test gives it as the reason when it skips.
QString whyNoOwnDisk;

struct Window {
    // opens: whether the history can be written there.
    explicit Window(const QString &historyFile, bool opens = true)
        : window([&] {
            ui::qt::QuizParts parts;
            auto scripted = std::make_unique<ScriptedDialogs>();
            dialogs = scripted.get();
            parts.dialogs = std::move(scripted);
            auto scriptedPrompts = std::make_unique<ScriptedPrompts>();
            prompts = scriptedPrompts.get();
            parts.prompts = std::move(scriptedPrompts);
            parts.pause = std::make_unique<NoPause>();
            parts.historyFile = historyFile;
            return parts;
        }())
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The history opens just after the first paint.
        if (opens)
            QTRY_VERIFY(window.keeper().isOpen());
    }

    ui::qt::PlayerMenu &players() { return *window.playerMenu(); }
    QString currentName() { return window.keeper().current()->name; }
    QWidget *widget(const QString &name) { return window.findChild<QWidget *>(name); }
    // Cards are named "Label1", "Label2" and so on. In these tests card 1 is clicked as the right
    // name and card 2 as a wrong one.
    QWidget *card(int i) { return widget(QStringLiteral("Label%1").arg(i)); }
    // The picture of the animal now asked, named after its index: animal 7 is "Image1_7".
    QWidget *picture() { return widget(QStringLiteral("Image1_%1").arg(window.form1().game().CurrentAnimal)); }
    // A single click, then the double-click, then a release, so the widget gets the whole gesture.
    void doubleClick(QWidget *w)
    {
        QTest::mouseClick(w, Qt::LeftButton);
        QTest::mouseDClick(w, Qt::LeftButton);
        QTest::mouseRelease(w, Qt::LeftButton);
    }

    ScriptedDialogs *dialogs = nullptr;
    ScriptedPrompts *prompts = nullptr;
    ui::qt::QuizWindow window;
};

} // namespace

// Each test opens its own window on a history in its own temporary directory. m_home is shared for
// the run, and init clears the kept settings before each test.
class PlayerWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase() { isolateHome(m_home); }
    void init()
    {
        ui::LastingSettings::waitForWrites(); // what the last window changed, then nothing
        // Cleared only after the wait, so a late write cannot bring back a player kept by an
        // earlier test.
        QSettings(QStringLiteral("Strawmill"), QStringLiteral("strawmill")).clear();
    }

    void thePlayerMenuFollowsPicturesAndNamesTheCurrentPlayer()
    {
        QTemporaryDir dir;
        Window w(dir.filePath(QStringLiteral("h.sqlite")));
        QStringList captions;
        for (QAction *action : w.window.menuBar()->actions())
            captions << action->text();
        // The Player menu comes right after the Pictures menu in the bar, and each title names its
        // current choice.
        QCOMPARE(captions.indexOf(QStringLiteral("Player : Player 1")),
                 captions.indexOf(QStringLiteral("Pictures : Farm animals")) + 1);
        QStringList items;
        for (QAction *action : w.players().menu()->actions())
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(items, (QStringList{"Player 1", "-", "New player…", "Show progress…", "Export as CSV…",
                                     "Forget this player…"}));
    }

    void aBadNameAsksAgainWithTheReason()
    {
        QTemporaryDir dir;
        Window w(dir.filePath(QStringLiteral("h.sqlite")));
        // Three answers. The blank one is refused as no name. "player 1" is refused as the
        // existing Player 1 despite the different case. " Leo & Mia " is then kept, trimmed.
        w.prompts->names = {QStringLiteral("   "), QStringLiteral("player 1"), QStringLiteral(" Leo & Mia ")};
        w.players().newPlayer()->trigger();
        // One prompt per answer: the first is plain, and the next two start with the reason the
        // previous name was refused.
        QCOMPARE(w.prompts->prompts.size(), 3);
        QVERIFY(w.prompts->prompts[1].startsWith(QStringLiteral("A name needs")));
        QVERIFY(w.prompts->prompts[2].startsWith(QStringLiteral("There is already a player called")));
        QCOMPARE(w.currentName(), QStringLiteral("Leo & Mia"));
        // The menu title doubles the ampersand, since a single & in a Qt menu text marks a
        // shortcut key.
        QCOMPARE(w.players().menu()->title(), QStringLiteral("Player : Leo && Mia"));
        QVERIFY(w.players().playerAction(QStringLiteral("Leo & Mia"))->isChecked());

        w.players().playerAction(QStringLiteral("Player 1"))->trigger();
        QCOMPARE(w.currentName(), QStringLiteral("Player 1"));
        QVERIFY(!w.players().playerAction(QStringLiteral("Leo & Mia"))->isChecked());
        // Choosing the current player again keeps them checked.
        w.players().playerAction(QStringLiteral("Player 1"))->trigger();
        QVERIFY(w.players().playerAction(QStringLiteral("Player 1"))->isChecked());
        // Waits for pending settings writes before the kept player is read back.
        ui::LastingSettings::waitForWrites();
        QCOMPARE(QSettings(QStringLiteral("Strawmill"), QStringLiteral("strawmill")).value("player").toString(),
                 QStringLiteral("Player 1"));
    }

    void cancellingANewPlayerChangesNothing()
    {
        QTemporaryDir dir;
        Window w(dir.filePath(QStringLiteral("h.sqlite")));
        w.players().newPlayer()->trigger(); // no names scripted: Cancel
        // Still only the starting player; Cancel adds none.
        QCOMPARE(w.window.keeper().players().size(), 1);
        QCOMPARE(w.currentName(), QStringLiteral("Player 1"));
    }

    // Runs the forget test once confirming and once refusing.
    void forgettingAsksFirst_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void forgettingAsksFirst()
    {
        QFETCH(bool, confirmed);
        QTemporaryDir dir;
        Window w(dir.filePath(QStringLiteral("h.sqlite")));
        w.prompts->names = {QStringLiteral("Leo")};
        w.players().newPlayer()->trigger();
        w.prompts->confirms = confirmed;
        w.players().forget()->trigger();
        // Confirmed, Leo is gone and the current player falls back to Player 1. Refused, Leo stays
        // current and keeps his action.
        QCOMPARE(w.currentName(), confirmed ? QStringLiteral("Player 1") : QStringLiteral("Leo"));
        QCOMPARE(w.players().playerAction(QStringLiteral("Leo")) != nullptr, !confirmed);
    }

    // The share right at the first try is read rounded, as a parent would
    // work it out: two of three is 67%, not 66%.
    void gamesPlayedInTheWindowShowInTheProgressRows_data()
    {
        QTest::addColumn<int>("games");
        QTest::addColumn<int>("missedIn"); // games in which the first animal is missed first
        QTest::addColumn<QString>("firstTry");
        // One game, missed: 0 of 1 animals were named right at the first try, so 0%.
        QTest::newRow("one game, missed") << 1 << 1 << "0%";
        // Missed in one of three games: 2/3 is 66.7%, read as 67%. Missed in two: 1/3 is 33.3%,
        // read as 33%.
        QTest::newRow("missed in one game of three") << 3 << 1 << "67%";
        QTest::newRow("missed in two games of three") << 3 << 2 << "33%";
    }
    void gamesPlayedInTheWindowShowInTheProgressRows()
    {
        QFETCH(int, games);
        QFETCH(int, missedIn);
        QFETCH(QString, firstTry);
        QTemporaryDir dir;
        Window w(dir.filePath(QStringLiteral("h.sqlite")));
        const game::Game &game = w.window.form1().game();
        // Two animals only, so the games are short.
        for (int i = 0; i < w.window.model().NameList.count(); ++i)
            w.window.model().NameList.setChecked(i, i == 7 || i == 3);
        // Applied to the window after the checks change, leaving only entries 3 and 7 in play.
        w.window.sync();
        int first = 0;
        for (int played = 0; played < games; ++played) {
            w.window.action(MenuId::Start)->trigger();
            // The first animal of the first game is the one missed, in each of the first missedIn
            // games, whichever turn it comes in.
            if (played == 0)
                first = game.CurrentAnimal;
            // Two turns, one per animal. The animal to miss gets card 2 first, then card 1.
            for (int shown = 0; shown < 2; ++shown) {
                if (game.CurrentAnimal == first && played < missedIn)
                    w.doubleClick(w.card(2)); // wrong
                w.doubleClick(w.card(1));     // right
            }
            // Both animals are named, so the game is over.
            QVERIFY(game.AnimalList.isEmpty());
        }

        w.players().showProgress()->trigger();
        // Read on a worker thread: the window comes up with its figures.
        QTRY_VERIFY(w.players().progressWindow() && w.players().progressWindow()->isVisible());
        ui::qt::ProgressWindow *progress = w.players().progressWindow();
        const ui::qt::ProgressModel &rows = *progress->model();
        // One row per animal in play.
        QCOMPARE(rows.rowCount(), 2);
        // Row 0 is the missed animal, and row 1 the other, which was right every time.
        QCOMPARE(rows.row(0).picture, first); // the one missed first
        QCOMPARE(rows.data(rows.index(0, ui::qt::ProgressModel::FirstTry)).toString(), firstTry);
        QCOMPARE(rows.data(rows.index(1, ui::qt::ProgressModel::FirstTry)).toString(), QStringLiteral("100%"));
        // Each game showed the animal once, so Shown equals games.
        QCOMPARE(rows.data(rows.index(0, ui::qt::ProgressModel::Shown)).toInt(), games);
        // The animal column carries the animal's picture as its decoration.
        QVERIFY(!rows.data(rows.index(0, ui::qt::ProgressModel::Animal), Qt::DecorationRole).value<QPixmap>().isNull());
        // The wrong card's name is kept as what the animal was mixed up with.
        QCOMPARE(rows.row(0).mixedUpWith.isEmpty(), false);
    }

    // Games of one day stand apart, one point each in the order played, at
    // their share of animals named right at the first try: games answered by
    // double-clicks have no score, yet each is a point. Before any game the
    // chart says there is nothing yet.
    void theChartShowsEachGameOfOneDayAsItsOwnPoint()
    {
        QTemporaryDir dir;
        Window w(dir.filePath(QStringLiteral("h.sqlite")));
        w.players().showProgress()->trigger();
        QTRY_VERIFY(w.players().progressWindow());
        // With no finished game, the chart slot holds a label rather than a chart view.
        auto *empty = qobject_cast<QLabel *>(w.players().progressWindow()->chart());
        QVERIFY(empty);
        QVERIFY2(empty->text().startsWith(QStringLiteral("No finished game yet")), qPrintable(empty->text()));
        // Closed, and waited on until the menu drops it, so the next trigger opens the window
        // anew.
        w.players().progressWindow()->close();
        QTRY_VERIFY(!w.players().progressWindow());

        for (int i = 0; i < w.window.model().NameList.count(); ++i)
            w.window.model().NameList.setChecked(i, i == 7 || i == 3);
        w.window.sync();
        // Four games of two animals. Only game 2 misses one, so its share is 1 of 2, 50%, and the
        // others are at 100%.
        for (int game = 1; game <= 4; ++game) {
            w.window.action(MenuId::Start)->trigger();
            if (game == 2)
                w.doubleClick(w.card(2)); // one animal missed at its first try
            w.doubleClick(w.card(1));
            w.doubleClick(w.card(1));
            QVERIFY(w.window.form1().game().AnimalList.isEmpty());
        }

        w.players().showProgress()->trigger();
        QTRY_VERIFY(w.players().progressWindow());
        ui::qt::ProgressWindow *progress = w.players().progressWindow();
        auto *view = qobject_cast<QChartView *>(progress->chart());
        QVERIFY(view);
        QChart *chart = view->chart();
        QVERIFY(chart->title().contains(QStringLiteral("first try")));
        QScatterSeries *dots = nullptr;
        // The scatter series holds the per-game points; any other series is passed over.
        for (QAbstractSeries *series : chart->series()) {
            if (auto *scatter = qobject_cast<QScatterSeries *>(series))
                dots = scatter;
        }
        QVERIFY(dots);
        QCOMPARE(dots->count(), 4);
        QList<qreal> heights;
        qreal lastX = -1;
        for (const QPointF &point : dots->points()) {
            heights << point.y();
            // Each point is mapped to pixels to check its spacing and that it lies inside the plot
            // area.
            const QPointF shown = chart->mapToPosition(point, dots);
            // More than 20 pixels between neighbours, so games of one day are not drawn on one
            // spot.
            QVERIFY2(shown.x() > lastX + 20, "each game stands apart from the one before");
            QVERIFY(chart->plotArea().contains(shown));
            lastX = shown.x();
        }
        QCOMPARE(heights, (QList<qreal>{100, 50, 100, 100}));
    }

    void theExportGoesWhereTheDialogSays()
    {
        QTemporaryDir dir;
        Window w(dir.filePath(QStringLiteral("h.sqlite")));
        // A name a memory stick would refuse in a file's name.
        w.prompts->names = {QStringLiteral("Leo: 2/B?")};
        w.players().newPlayer()->trigger();
        w.window.action(MenuId::Start)->trigger();
        // One wrong answer, so the file ends up with two lines, each ended by CRLF.
        w.doubleClick(w.card(2));
        w.prompts->saveAs = dir.filePath(QStringLiteral("answers.csv"));
        w.players().exportCsv()->trigger();
        // The offered name replaces ':', '/' and '?' with '-' and adds today's date in ISO form.
        // "Leo: 2/B?" becomes "Leo- 2-B- " followed by the date and ".csv".
        QCOMPARE(QFileInfo(w.prompts->suggested).fileName(),
                 QStringLiteral("Leo- 2-B- %1.csv").arg(QDate::currentDate().toString(Qt::ISODate)));
        // Written on a worker thread.
        QTRY_VERIFY(QFile::exists(dir.filePath(QStringLiteral("answers.csv"))));
        QFile csv(dir.filePath(QStringLiteral("answers.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll().count("\r\n"), 2);

        // The folder doesn't exist, so the write fails and is told once, under the export's title.
        w.prompts->saveAs = dir.filePath(QStringLiteral("no-such-folder/answers.csv"));
        w.players().exportCsv()->trigger();
        QTRY_COMPARE(w.dialogs->messages.size(), 1);
        QCOMPARE(w.dialogs->messages.first().title, QStringLiteral("Export as CSV"));
    }

    // The history on a file system mounted read-only (a locked-down
    // school machine, a write-protected stick): nothing new can be kept,
    // and the window says so once, but the progress kept before is shown
    // and exported.
    void aReadOnlyHistoryIsShownAndExported()
    {
        // Without a file system of its own, the test has no way to make the history read-only.
        if (ownDisk.isEmpty())
            QSKIP(qPrintable(whyNoOwnDisk));
        const QString path = ownDisk + QStringLiteral("/h.sqlite");
        {
            // Written while the disk is still writable: player Mia, one game, and one answer in
            // which the goose, picture 7, was named Duck by a drop.
            history::History h(path);
            QCOMPARE(h.open().outcome, history::Opened::Ready);
            const qint64 mia = *h.addPlayer(QStringLiteral("Mia"), 1);
            const auto game = h.startGame(mia, 1, QStringLiteral("English"), 2);
            history::StoredAnswer answer;
            answer.answered = 5;
            answer.language = QStringLiteral("English");
            answer.cardCount = 2;
            answer.picture = 7;
            answer.rightName = QStringLiteral("Goose");
            answer.chosenName = QStringLiteral("Duck");
            answer.way = QStringLiteral("drop");
            QVERIFY(h.addAnswer(mia, game, answer));
        }
        // From here on, the history file cannot be written.
        QVERIFY(remountReadOnly(ownDisk, true));
        // Its destructor makes the disk writable again however the test ends, including an early
        // return from a failing check.
        struct Writable {
            ~Writable() { remountReadOnly(ownDisk, false); }
        } writableAgain;

        // opens false: the window is not waited on to open a history it cannot write.
        Window w(path, false);
        QTRY_COMPARE(w.dialogs->messages.size(), 1);
        QVERIFY(w.dialogs->messages.first().text.startsWith(QStringLiteral("The progress history cannot be kept")));
        // Progress becomes available once the history is read, and Mia, kept before, is current.
        QTRY_VERIFY(w.players().showProgress()->isEnabled());
        QCOMPARE(w.currentName(), QStringLiteral("Mia"));
        // No new player can be kept.
        QVERIFY(!w.players().newPlayer()->isEnabled());

        w.players().showProgress()->trigger();
        QTRY_VERIFY(w.players().progressWindow() && w.players().progressWindow()->isVisible());
        QCOMPARE(w.players().progressWindow()->model()->rowCount(), 1);

        QTemporaryDir out;
        w.prompts->saveAs = out.filePath(QStringLiteral("mia.csv"));
        w.players().exportCsv()->trigger();
        QTRY_VERIFY(QFile::exists(w.prompts->saveAs));
        QFile csv(w.prompts->saveAs);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        // Mia's one answer gives two lines.
        QCOMPARE(bytes.count("\r\n"), 2);
        // The stored answer's fields appear in order.
        QVERIFY(bytes.contains(",Goose,Duck,drop,no,"));
        // Still the single warning: showing and exporting added none.
        QCOMPARE(w.dialogs->messages.size(), 1);
    }

    // A player named with a separator and a formula after it: whatever a
    // spreadsheet splits the exported file on, honouring quotes as every
    // one does, the name stays one cell and no cell starts a formula.
    void aNameWithASeparatorStaysOneCellInTheExport_data()
    {
        // Each row puts a separator right before a formula, which a spreadsheet splitting on it
        // could read as a cell of its own.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QChar>("separator");
        QTest::newRow("semicolon") << QStringLiteral("Ann;=1+1") << QChar(u';');
        QTest::newRow("tab") << QStringLiteral("Ann\t=1+1") << QChar(u'\t');
        QTest::newRow("comma") << QStringLiteral("Ann,=1+1") << QChar(u',');
        QTest::newRow("blank") << QStringLiteral("Ann =1+1") << QChar(u' ');
        QTest::newRow("bar") << QStringLiteral("Ann|=1+1") << QChar(u'|');
    }
    void aNameWithASeparatorStaysOneCellInTheExport()
    {
        QFETCH(QString, name);
        QFETCH(QChar, separator);
        QTemporaryDir dir;
        Window w(dir.filePath(QStringLiteral("h.sqlite")));
        w.prompts->names = {name};
        w.players().newPlayer()->trigger();
        QTRY_COMPARE(w.currentName(), name);
        const QString stored = w.currentName();
        w.window.action(MenuId::Start)->trigger();
        w.doubleClick(w.card(2));
        w.prompts->saveAs = dir.filePath(QStringLiteral("answers.csv"));
        w.players().exportCsv()->trigger();
        QTRY_VERIFY(QFile::exists(w.prompts->saveAs));
        QFile csv(w.prompts->saveAs);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(csv.readAll().mid(3));
        // Split on CRLF with empty parts dropped, leaving the header and the answer's row.
        const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // The answer's row as a spreadsheet splitting on the separator reads it.
        QStringList cells{QString()};
        bool quoted = false;
        const QString row = lines.at(1);
        for (qsizetype i = 0; i < row.size(); ++i) {
            const QChar c = row.at(i);
            if (c == u'"' && quoted && i + 1 < row.size() && row.at(i + 1) == u'"') {
                cells.last() += c;
                ++i;
            } else if (c == u'"') {
                quoted = !quoted;
            } else if (c == separator && !quoted) {
                cells.append(QString());
            } else {
                cells.last() += c;
            }
        }
        // Only a comma split gives the file's own columns, so only then must a cell equal the
        // name. Split on another character, a cell may span several columns.
        if (separator == u',')
            QVERIFY2(cells.contains(stored), qPrintable(cells.join(QStringLiteral(" | "))));
        for (const QString &cell : std::as_const(cells)) {
            const QString trimmed = cell.trimmed();
            // After trimming, no cell may begin with =, +, - or @, which make a spreadsheet read
            // the cell as a formula.
            QVERIFY2(trimmed.isEmpty() || !QStringLiteral("=+-@").contains(trimmed.front()), qPrintable(cell));
        }
    }
};

int main(int argc, char **argv)
{
    // Mounted before the application exists. On failure, ownDisk is empty and whyNoOwnDisk holds
    // the reason.
    ownDisk = mountOwnTmpfs("size=8m", &whyNoOwnDisk);
    QApplication app(argc, argv);
    PlayerWindowTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    const int failed = QTest::qExec(&test, argc, argv);
    // Unmounted after all tests, whatever their outcome. The count of failures becomes the exit
    // code.
    unmountOwn(ownDisk);
    return failed;
}
#include "tst_playerwindow.moc"
