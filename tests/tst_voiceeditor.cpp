// A parent records "Mucca" for the cow in the set editor of the real window,
// hears it, keeps it, and hears it again on a card instead of espeak-ng; a
// sound server that stops under a recording freezes and crashes nothing. The
// sound server is the test's own: a 440 Hz tone source as the microphone
// (muted for the silence around the word) and a null sink whose monitor
// tells what was played.
#include "support/heartbeat.h"
#include "support/soundserver.h"

#include "qt/quizwindow.h"
#include "qt/seteditor.h"
#include "qt/picturesmenu.h"
#include "qt/widgets.h"
#include "sets/voices.h"
#include "speech/voiceshaping.h"
#include "speech/wav.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <csignal>
#include <cstring>

using ui::MenuId;
using ui::qt::SetEditorWindow;

namespace {

constexpr int Tone = 440;

// What the sink played: how long it was loud, and at what pitch.
struct Heard {
    double loudSeconds = 0;
    int pitch = 0;
};

Heard listen(const QByteArray &bytes, int sampleRate)
{
    std::vector<qint16> samples(size_t(bytes.size() / 2));
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    size_t first = samples.size();
    size_t last = 0;
    size_t loud = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) > 1000) {
            first = std::min(first, i);
            last = i;
            ++loud;
        }
    }
    Heard heard;
    if (loud == 0)
        return heard;
    heard.loudSeconds = double(last - first) / sampleRate;
    int crossings = 0;
    for (size_t i = first + 1; i <= last; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    heard.pitch = int(std::lround(crossings / 2.0 / std::max(heard.loudSeconds, 1e-6)));
    return heard;
}

QPushButton *dialogButton(QWidget *editor, QDialogButtonBox::StandardButton which)
{
    for (auto *box : editor->findChildren<QDialogButtonBox *>()) {
        if (QPushButton *button = box->button(which))
            return button;
    }
    return nullptr;
}

} // namespace

class VoiceEditorTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        m_server.addSineSource(Tone);
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        qputenv("PULSE_SERVER", m_server.address().toUtf8());
    }

    void aParentRecordsMuccaAndACardPlaysIt()
    {
        ui::qt::QuizParts parts;
        parts.setsFolder = m_dir.filePath(QStringLiteral("sets"));
        ui::qt::QuizWindow window(std::move(parts));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.action(MenuId::Italian)->trigger();

        // The editor of the farm animals, the cow's row, its Italian voice.
        window.picturesMenu()->editSet()->trigger();
        SetEditorWindow *editor = nullptr;
        QTRY_VERIFY((editor = window.findChild<SetEditorWindow *>()) && editor->isVisible());
        auto *table = editor->findChild<QTableWidget *>(QStringLiteral("entries"));
        QCOMPARE(table->item(1, SetEditorWindow::NameColumn + sets::Italian)->text(), QStringLiteral("Mucca"));
        auto *record = table->cellWidget(1, SetEditorWindow::VoiceColumn)->findChild<QToolButton *>(QStringLiteral("record"));
        auto *play = table->cellWidget(1, SetEditorWindow::VoiceColumn)->findChild<QToolButton *>(QStringLiteral("play"));
        QTRY_VERIFY_WITH_TIMEOUT(record->isEnabled(), 10000); // the microphone is found

        // Silence, the word, silence: the source hands out its sound in
        // blocks of two seconds from the moment the recording connects, and
        // a mute acts on the blocks made after it (see the recording test).
        QVERIFY(mute(true));
        QElapsedTimer recording;
        recording.start();
        QTest::mouseClick(record, Qt::LeftButton);
        QCOMPARE(record->text(), QStringLiteral("Stop"));
        QTest::qWait(1000);
        QVERIFY(mute(false));
        QTest::qWait(int(3000 - recording.elapsed()));
        QVERIFY(mute(true));
        QTRY_COMPARE_WITH_TIMEOUT(record->text(), QStringLiteral("Record"), 10000);
        QVERIFY2(play->isEnabled(), qPrintable(editor->status()));

        // Play: heard on the sink.
        {
            testing::SinkRecorder sink(m_server);
            QVERIFY(sink.started());
            QTRY_VERIFY(!sink.samples().isEmpty());
            QTest::mouseClick(play, Qt::LeftButton);
            QTest::qWait(3000);
            const Heard heard = listen(sink.samples(), testing::SinkRecorder::SampleRate);
            QVERIFY2(heard.loudSeconds > 1.8 && heard.loudSeconds < 2.3, qPrintable(QString::number(heard.loudSeconds)));
            QVERIFY2(std::abs(heard.pitch - Tone) < Tone / 20, qPrintable(QString::number(heard.pitch)));
        }

        // OK keeps it in the farm animals' voices folder, cut to the word.
        QTest::mouseClick(dialogButton(editor, QDialogButtonBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(!window.findChild<SetEditorWindow *>());
        const QString kept = sets::voiceFor(sets::builtIn(), QStringLiteral("2"), sets::Italian,
                                            m_dir.filePath(QStringLiteral("voices")));
        QVERIFY(!kept.isEmpty());
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<speech::MonoPcm> word = speech::decodeWav(file.readAll(), nullptr);
        QVERIFY(word);
        QVERIFY2(word->seconds() > 1.9 && word->seconds() < 2.3, qPrintable(QString::number(word->seconds())));

        // A game with the cow: a click on the card plays the recording, not
        // espeak-ng's "Mucca" (half a second, and no steady 440 Hz).
        for (int i = 1; i < window.model().NameList.count(); ++i)
            window.model().NameList.setChecked(i, i == 2 || i == 5);
        window.action(MenuId::Start)->trigger();
        const game::Game &game = window.form1().game();
        if (game.CurrentAnimal != 2) {
            // What the window system sends for a double-click on the right card.
            auto *right = window.findChild<QWidget *>(QStringLiteral("Label1"));
            QTest::mouseClick(right, Qt::LeftButton);
            QTest::mouseDClick(right, Qt::LeftButton);
            QTest::mouseRelease(right, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(game.CurrentAnimal, 2, 10000);
            QTest::qWait(3000); // the right answer's sound and recording are over
        }
        auto *cow = window.findChild<ui::qt::CardWidget *>(QStringLiteral("Label1"));
        QTRY_VERIFY(cow->isVisible());
        QCOMPARE(cow->caption(), QStringLiteral("Mucca"));
        testing::SinkRecorder sink(m_server);
        QVERIFY(sink.started());
        QTRY_VERIFY(!sink.samples().isEmpty());
        QTest::mouseClick(cow, Qt::LeftButton);
        QTest::qWait(3000);
        const Heard heard = listen(sink.samples(), testing::SinkRecorder::SampleRate);
        QVERIFY2(heard.loudSeconds > 1.8 && heard.loudSeconds < 2.3, qPrintable(QString::number(heard.loudSeconds)));
        QVERIFY2(std::abs(heard.pitch - Tone) < Tone / 20, qPrintable(QString::number(heard.pitch)));
    }

    // The sound server stops (SIGSTOP: it takes the calls and never
    // answers) while the parent records, then the parent cancels the editor:
    // the window answers all the while, and the program lives on.
    void aStoppedServerFreezesAndCrashesNothingWhenTheEditorIsCancelled_data()
    {
        QTest::addColumn<bool>("stopFirst");
        QTest::newRow("Record, then Cancel") << false;
        QTest::newRow("Record, Stop, a wait, then Cancel") << true;
    }
    void aStoppedServerFreezesAndCrashesNothingWhenTheEditorIsCancelled()
    {
        QFETCH(bool, stopFirst);
        ui::qt::QuizParts parts;
        parts.setsFolder = m_dir.filePath(QStringLiteral("sets"));
        ui::qt::QuizWindow window(std::move(parts));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.picturesMenu()->editSet()->trigger();
        SetEditorWindow *editor = nullptr;
        QTRY_VERIFY((editor = window.findChild<SetEditorWindow *>()) && editor->isVisible());
        auto *table = editor->findChild<QTableWidget *>(QStringLiteral("entries"));
        auto *record = table->cellWidget(1, SetEditorWindow::VoiceColumn)->findChild<QToolButton *>(QStringLiteral("record"));
        QTRY_VERIFY_WITH_TIMEOUT(record->isEnabled(), 10000);

        if (!m_stopped) {
            QCOMPARE(::kill(pid_t(m_server.processId()), SIGSTOP), 0);
            m_stopped = true;
        }
        testing::Heartbeat heartbeat;
        heartbeat.start();
        QTest::mouseClick(record, Qt::LeftButton);
        QTest::qWait(500);
        if (stopFirst) {
            QTest::mouseClick(record, Qt::LeftButton);
            QTest::qWait(2000);
        }
        QTest::mouseClick(dialogButton(editor, QDialogButtonBox::Cancel), Qt::LeftButton);
        QTRY_VERIFY(!window.findChild<SetEditorWindow *>());
        // Whatever the recording thread still does, the window goes on.
        QTest::qWait(3000);
        QVERIFY(window.isVisible());
        window.action(MenuId::Start)->trigger();
        QTRY_VERIFY(window.findChild<QWidget *>(QStringLiteral("Label1"))->isVisible());
        heartbeat.stop();
        QVERIFY2(heartbeat.longestMs() < 100,
                 qPrintable(QStringLiteral("the window stalled for %1 ms").arg(heartbeat.longestMs())));
    }

private:
    bool mute(bool on)
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("--server=") + m_server.address(),
                                              QStringLiteral("set-source-mute"), m_server.sineSource(),
                                              on ? QStringLiteral("1") : QStringLiteral("0")});
        return pactl.waitForFinished(15000) && pactl.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    testing::SoundServer m_server;
    bool m_stopped = false; // from the test that stops it on: the last one
};

QTEST_MAIN(VoiceEditorTest)
#include "tst_voiceeditor.moc"
