// The set editor's window: names edited in place by the keyboard, a
// picture taken out after a question, pictures added from a folder, a
// recorded name kept, OK and Cancel. The microphone here is scripted; the
// real one is in the recording tests.
#include "support/picturefolder.h"

#include "qt/seteditor.h"
#include "sets/importer.h"
#include "sets/setedit.h"
#include "sets/storage.h"
#include "sets/voices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QProgressBar>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace testing::pictures;
using ui::qt::SetEditorWindow;

namespace {

// Returns an empty array when the file cannot be opened, so a missing manifest or voice file fails
// the comparison instead of stopping the test.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds the bytes of a take that tests compare byte for byte; the length 16 is passed so the
// header keeps its embedded zero bytes instead of ending at the first one, and 24 copies of the
// tag follow, giving 40 bytes that differ only by tag.
QByteArray wave(char tag)
{
    QByteArray bytes("RIFF\x28\0\0\0WAVEfmt ", 16);
    bytes += QByteArray(24, tag);
    return bytes;
}

// Creates the folder with its parents and writes one 60 by 40 JPEG per name, the seed rising by
// one each time so no two pictures are alike; for example seed 10 gives hen 10, duck 11 and Pig
// 12. The folder is returned so it can go straight to the importer or into chosenFolder.
QString makeFolder(const QString &folder, const QStringList &pictures, quint32 seed = 1)
{
    QDir().mkpath(folder);
    for (const QString &picture : pictures)
        writeFile(QDir(folder).filePath(picture + QStringLiteral(".jpg")), jpeg(QSize(60, 40), seed++));
    return folder;
}

// A microphone that answers at once: the take given, or the reason given.
class ScriptedInput : public ui::VoiceInput {
public:
    // Passed unchanged to the listener's checked callback whenever the window calls check().
    QString whyNot;
    // Handed to the listener's finished callback after stop(), so a test sets its bytes, length or
    // problem before recording.
    ui::Take take;
    // Set by start() and cleared by stop(), so a stop with no start before it delivers no take.
    bool recording = false;

    void setListener(Listener listener) override { m_listener = std::move(listener); }
    // The answer is posted with a zero timer, so it reaches the window from the event loop after
    // check() returns; tests therefore wait for its effects with QTRY rather than checking at
    // once.
    void check() override
    {
        QTimer::singleShot(0, [this] {
            if (m_listener.checked)
                m_listener.checked(whyNot);
        });
    }
    // Reports one level of 0.6, which the recording test expects to see as 60 on the level bar.
    void start() override
    {
        recording = true;
        QTimer::singleShot(0, [this] {
            if (m_listener.level)
                m_listener.level(0.6f);
        });
    }
    // Delivers the take only once per start, and later through the event loop, which is why the
    // tests wait for the Record text and Play button to change.
    void stop() override
    {
        if (!recording)
            return;
        recording = false;
        QTimer::singleShot(0, [this] {
            if (m_listener.finished)
                m_listener.finished(take);
        });
    }

private:
    // Holds the window's callbacks; each one is checked before use, so an unset callback is
    // skipped.
    Listener m_listener;
};

// A stored set of three pictures and its editor, shown.
struct Editor {
    // Imports the three-picture farm folder into root, keeps the manifest bytes as they were
    // straight after the import for the Cancel test, routes the window's services into this
    // object's fields, then builds and shows the window over a set loaded from storage.
    explicit Editor(std::shared_ptr<ui::VoiceInput> input = nullptr)
    {
        id = sets::Importer(root.path(), makeFolder(QDir(base.path()).filePath(QStringLiteral("farm")),
                                                    {QStringLiteral("cow"), QStringLiteral("goat"), QStringLiteral("pig")}))
                 .run()
                 .setId;
        manifest = readAll(folder() + QStringLiteral("/manifest.json"));
        SetEditorWindow::Services services;
        services.input = std::move(input);
        // A sound may come as bytes or as a file; an empty byte array means the file is read, so
        // played holds sound bytes in both cases.
        services.play = [this](const QByteArray &wav, const QString &file) { played << (wav.isEmpty() ? readAll(file) : wav); };
        // Reads chosenFolder when the window asks, so a test sets it before pressing the add
        // button.
        services.chooseFolder = [this] { return chosenFolder; };
        services.showSummary = [this](const QStringList &lines) { summary = lines; };
        // The loaded set is dereferenced without a check, so the import above must have produced a
        // set that storage can load.
        window = std::make_unique<SetEditorWindow>(
            std::make_unique<sets::SetEdit>(*sets::Storage(root.path()).load(id), QString()), sets::Italian,
            std::move(services));
        // The window is shown so that visualRect and the simulated clicks work on laid-out cells.
        window->show();
        // Found by object name; it stays null if the window has no table of that name, and every
        // helper below uses it.
        table = window->findChild<QTableWidget *>(QStringLiteral("entries"));
    }

    // The set's own folder under root, named by the imported set's id.
    QString folder() const { return root.filePath(id); }
    // Reloads from disk at each call, so it shows only what a save has written, not what the
    // window holds.
    sets::Set stored() const { return *sets::Storage(root.path()).load(id); }

    // Gives viewport coordinates, which is what the mouse clicks in typeName need.
    QRect cell(int row, int column) const { return table->visualRect(table->model()->index(row, column)); }
    QToolButton *voiceButton(int row, const char *name) const
    {
        // The voice buttons live in a widget placed in the voice column, and are found there by
        // object name such as record or play.
        return table->cellWidget(row, SetEditorWindow::VoiceColumn)->findChild<QToolButton *>(QLatin1String(name));
    }
    QPushButton *button(QDialogButtonBox::StandardButton which) const
    {
        // Searches every button box and returns the first that has the button, or null if none has
        // it.
        for (auto *box : window->findChildren<QDialogButtonBox *>())
            if (QPushButton *found = box->button(which))
                return found;
        return nullptr;
    }
    // The window's status label, where refused names and failed takes are explained.
    QString statusShown() const { return window->findChild<QLabel *>(QStringLiteral("status"))->text(); }

    // Types a name into a cell as a parent does: double-click, select all, type, Enter.
    void typeName(int row, int language, const QString &text)
    {
        const QRect rect = cell(row, SetEditorWindow::NameColumn + language);
        // The single click makes the cell current before the double-click opens its editor.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rect.center());
        // The in-place editor is the line edit inside the viewport; QVERIFY returns from this
        // helper if it was not opened.
        auto *line = table->viewport()->findChild<QLineEdit *>();
        QVERIFY(line);
        // Ctrl+A selects the old name so the typed text replaces it rather than joining it.
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        // Typing nothing would leave the old text in place, so Delete clears the selection to give
        // an empty name.
        if (text.isEmpty())
            QTest::keyClick(line, Qt::Key_Delete);
        else
            QTest::keyClicks(line, text);
        // A guarded pointer, since the view may delete the line edit once Enter commits it.
        const QPointer<QLineEdit> editing = line;
        QTest::keyClick(line, Qt::Key_Return);
        // The view takes the text and closes the line a moment after Enter.
        QTRY_VERIFY(!editing || !editing->isVisible());
    }

    // Both directories are removed when the editor is destroyed; base holds the source folders and
    // root the stored sets.
    QTemporaryDir base, root;
    QString id;
    QByteArray manifest;
    // What the chooseFolder service returns when asked.
    QString chosenFolder;
    // Filled by the showSummary service; it stays empty until a summary arrives, which tests wait
    // on.
    QStringList summary;
    // Each sound the window played, in order.
    QList<QByteArray> played;
    // Declared after the fields its services write into, so it is destroyed before them and before
    // the directories are removed.
    std::unique_ptr<SetEditorWindow> window;
    QTableWidget *table = nullptr;
};

// Answers the next question box with the given button.
void answerNextQuestion(QMessageBox::StandardButton answer)
{
    // Posted so it runs once the question box's own event loop is going inside the click that
    // follows; if no message box is the active modal widget, nothing is clicked.
    QTimer::singleShot(0, [answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box)
            QTest::mouseClick(box->button(answer), Qt::LeftButton);
    });
}

} // namespace

class SetEditorWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Surrounding spaces are trimmed, so "  Mucca " shows as Mucca; the stored set changes only
    // when OK is pressed, and the English name is left alone.
    void aNameTypedInPlaceIsSavedByOk()
    {
        Editor editor;
        QCOMPARE(editor.table->rowCount(), 3);
        QCOMPARE(editor.table->item(0, SetEditorWindow::NameColumn + sets::Italian)->text(), QStringLiteral("cow"));
        editor.typeName(0, sets::Italian, QStringLiteral("  Mucca "));
        QCOMPARE(editor.table->item(0, SetEditorWindow::NameColumn + sets::Italian)->text(), QStringLiteral("Mucca"));
        QCOMPARE(editor.stored().entries.at(0).nameFor(sets::Italian), QStringLiteral("cow")); // not yet
        QSignalSpy saved(editor.window.get(), &SetEditorWindow::saved);
        QTest::mouseClick(editor.button(QDialogButtonBox::Ok), Qt::LeftButton);
        QTRY_COMPARE(saved.count(), 1);
        QTRY_VERIFY(!editor.window->isVisible());
        QCOMPARE(editor.window->result(), int(QDialog::Accepted));
        const sets::Set after = editor.stored();
        QCOMPARE(after.entries.at(0).nameFor(sets::Italian), QStringLiteral("Mucca"));
        QCOMPARE(after.entries.at(0).nameFor(sets::English), QStringLiteral("cow"));
    }

    void aNameAgainstTheRulesIsRefusedAndTheOldOneStays_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("said");
        // An empty name and a 256-character one are one below and one above the allowed range of 1
        // to 255.
        QTest::newRow("nothing") << "" << "A name needs 1 to 255 characters.";
        QTest::newRow("256 characters") << QString(256, QLatin1Char('x')) << "A name needs 1 to 255 characters.";
        // Goat differs from the existing goat only in case, and is still refused, so the name
        // clash ignores case.
        QTest::newRow("another picture's") << "Goat" << "Another picture of this set is called goat already.";
    }
    void aNameAgainstTheRulesIsRefusedAndTheOldOneStays()
    {
        QFETCH(QString, typed);
        QFETCH(QString, said);
        Editor editor;
        editor.typeName(0, sets::English, typed);
        QCOMPARE(editor.statusShown(), said);
        QCOMPARE(editor.table->item(0, SetEditorWindow::NameColumn)->text(), QStringLiteral("cow"));
        // A refused name must leave the edit unchanged, not just keep the old text on screen.
        QVERIFY(!editor.window->edit().changed());
    }

    // Cancel after changes: the set's file stays byte for byte as it was.
    void cancelChangesNothing()
    {
        Editor editor;
        editor.typeName(1, sets::Italian, QStringLiteral("Capra"));
        // Row 2 is pig; the Yes answer is posted first because the remove click opens the question
        // box and waits for it.
        editor.table->selectRow(2);
        answerNextQuestion(QMessageBox::Yes);
        QTest::mouseClick(editor.window->findChild<QPushButton *>(QStringLiteral("removeEntry")), Qt::LeftButton);
        QCOMPARE(editor.table->rowCount(), 2);
        QTest::mouseClick(editor.button(QDialogButtonBox::Cancel), Qt::LeftButton);
        QVERIFY(!editor.window->isVisible());
        QCOMPARE(readAll(editor.folder() + QStringLiteral("/manifest.json")), editor.manifest);
        // The removed picture must still be on disk after Cancel, so the four files found after
        // the import are all still there.
        QCOMPARE(QDir(editor.folder()).entryList(QDir::Files).size(), 4);
    }

    // Remove asks first; No keeps the picture; at least two stay.
    void removeAsksFirstAndTwoPicturesStay()
    {
        Editor editor;
        auto *remove = editor.window->findChild<QPushButton *>(QStringLiteral("removeEntry"));
        // Row 1 is goat; after its removal pig moves up to row 1.
        editor.table->selectRow(1);
        answerNextQuestion(QMessageBox::No);
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(editor.table->rowCount(), 3);
        answerNextQuestion(QMessageBox::Yes);
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(editor.table->rowCount(), 2);
        QCOMPARE(editor.table->item(1, SetEditorWindow::NameColumn)->text(), QStringLiteral("pig"));
        // With only two pictures left, the remove button is turned off.
        QVERIFY(!remove->isEnabled());
        QTest::mouseClick(editor.button(QDialogButtonBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(!editor.window->isVisible());
        QCOMPARE(editor.stored().entries.size(), 2);
    }

    void addedPicturesJoinWithTheImportsSummary()
    {
        Editor editor;
        // Seed 10 keeps these pictures unlike the farm ones written with seeds 1 to 3.
        editor.chosenFolder = makeFolder(QDir(editor.base.path()).filePath(QStringLiteral("more")),
                                         {QStringLiteral("hen"), QStringLiteral("duck"), QStringLiteral("Pig")}, 10);
        QVERIFY(writeFile(QDir(editor.chosenFolder).filePath(QStringLiteral("broken.jpg")), "not a picture"));
        QTest::mouseClick(editor.window->findChild<QPushButton *>(QStringLiteral("addPictures")), Qt::LeftButton);
        QTRY_VERIFY(!editor.summary.isEmpty());
        // Of four files, hen and duck are added; the text file and Pig, which clashes with pig
        // regardless of case, are listed with their reasons after the count.
        QCOMPARE(editor.summary, (QStringList{QStringLiteral("2 pictures added"),
                                              QStringLiteral("broken.jpg: a text file, not a picture"),
                                              QStringLiteral("Pig.jpg: same name as pig in this set")}));
        // Three pictures plus the two added give five rows.
        QCOMPARE(editor.table->rowCount(), 5);
        // The thumbnail of a new row arrives after the import reports, so the test waits for it.
        QTRY_VERIFY(!editor.table->item(4, 0)->icon().isNull()); // the thumbnail came
        QTest::mouseClick(editor.button(QDialogButtonBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(!editor.window->isVisible());
        QCOMPARE(editor.stored().entries.size(), 5);
        // Nothing of the import is left beside the sets once the window is gone.
        editor.window.reset();
        QCOMPARE(QDir(editor.root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{editor.id});
    }

    // Tab goes from the table to each row's buttons that can act, each
    // named for its picture and language, its row chosen and in view; with
    // a recording, Play and Erase follow Record.
    void everyRowsButtonsAreReachedByTabAndSayWhatTheyActOn()
    {
        // The take is scripted so that the second part can record by keys alone and see the Play
        // and Erase buttons appear.
        auto input = std::make_shared<ScriptedInput>();
        input->take.wav = wave('m');
        input->take.seconds = 0.6;
        Editor editor(input);
        // Record is enabled only after the scripted check has answered through the event loop.
        QTRY_VERIFY(editor.voiceButton(0, "record")->isEnabled());
        editor.window->activateWindow();
        editor.table->setFocus();
        const auto name = [&](int row) { return editor.window->edit().name(row, sets::Italian) + QStringLiteral(" in Italian"); };
        // Presses Tab from whatever has focus, recording each widget's accessible name and, for
        // buttons inside a voice cell, the table's current row, so the test sees that focusing a
        // button also selects its row.
        const auto tabs = [&](int count) {
            QStringList reached;
            for (int i = 0; i < count; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget *focused = QApplication::focusWidget();
                reached << focused->accessibleName();
                if (focused->parentWidget()->objectName() == QLatin1String("voiceCell"))
                    reached.last() += QStringLiteral(" @%1").arg(editor.table->currentRow());
            }
            return reached;
        };
        // Only the enabled Record buttons are reached at first; the fourth Tab lands on the add
        // button, whose accessible name is empty.
        QCOMPARE(tabs(4), (QStringList{"Record " + name(0) + " @0", "Record " + name(1) + " @1",
                                       "Record " + name(2) + " @2", QString()}));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("addPictures"));

        // Recorded by the keys alone: Space on Record, Space on Stop.
        editor.table->setFocus();
        // Two Tabs from the table reach row 1's Record, following the order shown above.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), editor.voiceButton(1, "record"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // While recording, the same button becomes Stop and its accessible name changes to say so.
        QCOMPARE(editor.voiceButton(1, "record")->accessibleName(), "Stop recording " + name(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(editor.voiceButton(1, "play")->isEnabled());
        editor.table->setFocus();
        // After row 1 gains a take, its Play and Erase follow its Record, so four Tabs now end on
        // Erase instead of reaching row 2.
        QCOMPARE(tabs(4), (QStringList{"Record " + name(0) + " @0", "Record " + name(1) + " @1",
                                       "Play the recorded " + name(1) + " @1", "Erase the recorded " + name(1) + " @1"}));
        // The two removals say which they remove.
        QCOMPARE(QApplication::focusWidget()->property("text").toString(), QStringLiteral("Erase"));
        QCOMPARE(editor.window->findChild<QPushButton *>(QStringLiteral("removeEntry"))->text(),
                 QStringLiteral("Remove picture"));
    }

    // Record, Stop, Play: the take plays, and OK keeps it for that language.
    void aRecordedNameIsKeptForItsLanguage()
    {
        auto input = std::make_shared<ScriptedInput>();
        input->take.wav = wave('m');
        input->take.seconds = 0.6;
        Editor editor(input);
        QToolButton *record = editor.voiceButton(0, "record");
        QTRY_VERIFY(record->isEnabled());
        QVERIFY(!editor.voiceButton(0, "play")->isEnabled());
        QTest::mouseClick(record, Qt::LeftButton);
        // While one row records, Record in the other rows is turned off.
        QCOMPARE(record->text(), QStringLiteral("Stop"));
        QVERIFY(!editor.voiceButton(1, "record")->isEnabled());
        // The scripted level of 0.6 shows as 60 on the bar.
        QTRY_COMPARE(editor.window->findChild<QProgressBar *>(QStringLiteral("level"))->value(), 60);
        QTest::mouseClick(record, Qt::LeftButton);
        QTRY_COMPARE(record->text(), QStringLiteral("Record"));
        QVERIFY(editor.voiceButton(0, "play")->isEnabled());
        QTest::mouseClick(editor.voiceButton(0, "play"), Qt::LeftButton);
        // The take is played from its bytes, and exactly once.
        QCOMPARE(editor.played, QList<QByteArray>{wave('m')});
        QTest::mouseClick(editor.button(QDialogButtonBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(!editor.window->isVisible());
        const sets::Set after = editor.stored();
        // The stored voice file for Italian holds the take's bytes, while English has no voice
        // path at all.
        QCOMPARE(readAll(sets::voiceFor(after, after.entries.at(0).id, sets::Italian, {})), wave('m'));
        QCOMPARE(sets::voiceFor(after, after.entries.at(0).id, sets::English, {}), QString());
    }

    // A take that comes to nothing says why; one the microphone refused
    // turns recording off, each Record button saying why.
    void aTakeThatCameToNothingSaysWhy_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<bool>("unavailable");
        // A silent take leaves recording available; a refused one has unavailable set, which turns
        // recording off.
        QTest::newRow("silent") << "Nothing was heard, so the recording is not kept." << false;
        QTest::newRow("refused")
            << "The microphone could not be opened; access to it may have been refused." << true;
    }
    void aTakeThatCameToNothingSaysWhy()
    {
        QFETCH(QString, problem);
        QFETCH(bool, unavailable);
        auto input = std::make_shared<ScriptedInput>();
        input->take.problem = problem;
        input->take.unavailable = unavailable;
        Editor editor(input);
        QToolButton *record = editor.voiceButton(0, "record");
        QTRY_VERIFY(record->isEnabled());
        QTest::mouseClick(record, Qt::LeftButton);
        // The second click is Stop, which makes the scripted input deliver the failed take.
        QTest::mouseClick(record, Qt::LeftButton);
        QTRY_COMPARE(editor.statusShown(), problem);
        QVERIFY(!editor.voiceButton(0, "play")->isEnabled());
        // A take that came to nothing adds no voice, so the edit stays unchanged.
        QVERIFY(!editor.window->edit().changed());
        // Only a take marked unavailable turns off the other rows' Record buttons, and each then
        // gives the problem as its tooltip.
        QCOMPARE(editor.voiceButton(1, "record")->isEnabled(), !unavailable);
        if (unavailable)
            QCOMPARE(editor.voiceButton(1, "record")->toolTip(), problem);
    }

    // No microphone: every Record button says why and cannot be pressed;
    // the rest of the editor works on.
    void withoutAMicrophoneRecordSaysWhy()
    {
        auto input = std::make_shared<ScriptedInput>();
        // The check answers with this reason, which the window shows in its input note and on each
        // Record button.
        input->whyNot = QStringLiteral("No microphone found.");
        Editor editor(input);
        QTRY_COMPARE(editor.window->findChild<QLabel *>(QStringLiteral("inputNote"))->text(),
                     QStringLiteral("Recording is not possible: No microphone found."));
        QToolButton *record = editor.voiceButton(2, "record");
        QVERIFY(!record->isEnabled());
        QCOMPARE(record->toolTip(), QStringLiteral("No microphone found."));
        // Names can still be edited without a microphone.
        editor.typeName(2, sets::English, QStringLiteral("Piglet"));
        QCOMPARE(editor.table->item(2, SetEditorWindow::NameColumn)->text(), QStringLiteral("Piglet"));
    }

    // The farm animals: names and pictures fixed, voices only.
    void theFarmAnimalsTakeOnlyVoices()
    {
        QTemporaryDir data;
        // The built-in set has 20 entries; row 1's names are replaced before the window opens, and
        // the window is made with no services.
        sets::Set farm = sets::builtIn();
        farm.entries[1].names = {QStringLiteral("Cow"), QStringLiteral("Mucca"), QStringLiteral("Vaca")};
        SetEditorWindow window(std::make_unique<sets::SetEdit>(farm, data.filePath(QStringLiteral("voices"))),
                               sets::Italian, {});
        window.show();
        auto *table = window.findChild<QTableWidget *>(QStringLiteral("entries"));
        QCOMPARE(table->rowCount(), 20);
        QCOMPARE(table->item(1, SetEditorWindow::NameColumn + sets::Italian)->text(), QStringLiteral("Mucca"));
        const QRect rect = table->visualRect(table->model()->index(1, SetEditorWindow::NameColumn + sets::Italian));
        // A double-click on a built-in name opens no line edit, so its names cannot be changed.
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rect.center());
        QVERIFY(!table->viewport()->findChild<QLineEdit *>());
        // The add and remove buttons are hidden, not merely turned off, for the built-in set.
        QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("addPictures"))->isVisible());
        QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("removeEntry"))->isVisible());
        // The last row's thumbnail still arrives, so pictures are shown even though they cannot be
        // changed.
        QTRY_VERIFY(!table->item(19, 0)->icon().isNull());
    }
};

// Creates the QApplication the widgets need and runs each private slot as a test, with the data
// rows feeding the tests that have them.
QTEST_MAIN(SetEditorWindowTest)
#include "tst_seteditorwindow.moc"
