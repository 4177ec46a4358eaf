// The name list in the real window: mouse presses, the pop-up and the check marks shown.
#include "support/fakes.h"

#include "ui/qt/quizwindow.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace testing;
using ui::MenuId;
using ui::qt::QuizWindow;

namespace {

// The window with its name list open; the first press on the list has made Duck current.
struct OpenList {
    explicit OpenList(std::unique_ptr<ScriptedDialogs> scripted = nullptr)
        : dialogs(scripted.get())
        , window(std::make_unique<QuizWindow>(ui::qt::QuizParts{nullptr, std::move(scripted), nullptr, nullptr}))
    {
        window->show();
        window->action(MenuId::Edit)->trigger();
        list = window->findChild<QListWidget *>(QStringLiteral("NameList"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCenter(3));
    }

    QPoint rowCenter(int row) const { return list->visualItemRect(list->item(row)).center(); }

    Qt::CheckState shown(int row) const { return list->item(row)->checkState(); }

    ScriptedDialogs *dialogs;
    std::unique_ptr<QuizWindow> window;
    QListWidget *list = nullptr;
};

} // namespace

class NameListWindowTest : public QObject {
    Q_OBJECT

private slots:
    void onlyTheLeftButtonMovesTheCurrentRow_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("popups");
        QTest::newRow("left") << Qt::LeftButton << 7 << "Goose - Change name" << 0;
        QTest::newRow("middle") << Qt::MiddleButton << 3 << "Duck - Change name" << 0;
        QTest::newRow("right opens the pop-up") << Qt::RightButton << 3 << "Duck - Change name" << 1;
    }
    void onlyTheLeftButtonMovesTheCurrentRow()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, current);
        QFETCH(QString, caption);
        QFETCH(int, popups);
        OpenList open(std::make_unique<ScriptedDialogs>());
        QCOMPARE(open.list->currentRow(), 3);

        QTest::mousePress(open.list->viewport(), button, {}, open.rowCenter(7));
        QCOMPARE(open.list->currentRow(), current);
        QCOMPARE(open.window->model().NameList.current(), current);
        QCOMPARE(open.window->action(MenuId::EditName)->text(), caption);
        QCOMPARE(open.dialogs->popups.size(), popups);
        if (popups)
            QCOMPARE(open.dialogs->popups[0], MenuId::POPnamelist);
        QTest::mouseRelease(open.list->viewport(), button, {}, open.rowCenter(7));
        QCOMPARE(open.window->model().NameList.checkedCount(), 20);
        for (int row = 1; row <= 20; ++row)
            QCOMPARE(open.shown(row), Qt::Checked);
    }

    void popUpShowsTheCaptionOfTheEntryItActsOn()
    {
        OpenList open;
        QTest::keyClick(open.list, Qt::Key_Down); // the keys move the current row but press no button
        QMenu *popup = open.window->menu(MenuId::POPnamelist);
        QString shown;
        int polls = 0;
        QTimer poll;
        connect(&poll, &QTimer::timeout, popup, [&] {
            if (popup->isVisible()) {
                shown = popup->actions().value(0)->text();
                popup->close();
            } else if (++polls > 500) {
                popup->close(); // never shown: end the wait, the check below fails
            }
        });
        poll.start(10);
        QTest::mousePress(open.list->viewport(), Qt::RightButton, {}, open.rowCenter(7));
        poll.stop();
        QCOMPARE(shown, QStringLiteral("Egg - Change name"));
        QCOMPARE(open.list->currentRow(), 4);
    }

    void invertAndResetShowOnTheList()
    {
        OpenList open(std::make_unique<ScriptedDialogs>());
        open.window->model().NameList.setChecked(0, true);
        open.window->sync();

        open.window->action(MenuId::Invert)->trigger();
        QCOMPARE(open.shown(0), Qt::Checked);
        for (int row = 1; row <= 20; ++row)
            QCOMPARE(open.shown(row), Qt::Unchecked);

        open.window->action(MenuId::Reset)->trigger();
        QCOMPARE(open.list->count(), 21);
        QCOMPARE(open.shown(0), Qt::Unchecked);
        for (int row = 1; row <= 20; ++row)
            QCOMPARE(open.shown(row), Qt::Checked);
        QVERIFY(open.list->isVisible());
    }

    void openingAnimalsClearsThePrintedTextFirst()
    {
        OpenList open(std::make_unique<ScriptedDialogs>());
        open.window->action(MenuId::Credits)->trigger();
        QVERIFY(!open.window->model().printed.lines().empty());
        QMenu *animals = open.window->menu(MenuId::Animals);
        animals->popup(open.window->mapToGlobal(QPoint(10, 10)));
        QVERIFY(open.window->model().printed.lines().empty());
        animals->close();
    }
};

QTEST_MAIN(NameListWindowTest)
#include "tst_namelistwindow.moc"
