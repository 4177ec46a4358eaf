/*
 * Bodies of the test fakes. RecordingPause logs each pause with snapshots of the watched card and
 * of the form's faded cards, the file helpers read or write a whole file, and Rig wires a window
 * model to the fakes and loads it as at start-up.
 */
#include "support/fakes.h"

#include <QFile>
#include <QTest>

namespace testing {

void RecordingPause::pause(int milliseconds)
{
    pauses.append(milliseconds);
    // The snapshot lists only grow while watched or form is set, so their entries line up with
    // pauses only when set before the first pause.
    if (watched) {
        sizes.append(watched->fontSize());
        captions.append(watched->caption());
        faces.append(watched->fontName());
    }
    if (form) {
        QList<bool> faded;
        // Cards are numbered from 1 to CardCount, so the list's index 0 is card 1.
        for (int i = 1; i <= ui::Form::CardCount; ++i)
            faded.append(form->Label(i).dimmed);
        dimmed.append(faded);
    }
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

Rig::Rig(const QString &extraFile, ui::Recorder *otherRecorder)
    : form1(form, game::Services{random, pause, dialogs, opener, extraFile, speaker,
                                 otherRecorder ? *otherRecorder : recorder, QString(), QString()})
{
    // The fakes get the pause before Form_Load, so pauses made while loading are counted.
    speaker.pause = &pause;
    recorder.pause = &pause;
    form1.Form_Load();
    form1.Form_Activate();
    // Draws made during loading are cleared, so a test counts only the draws its own actions make.
    random.draws = 0;
}

void Rig::select(std::initializer_list<int> pictures)
{
    // Every entry is unchecked first, so only the given pictures remain, each used directly as a
    // list index.
    for (int i = 0; i < form.NameList.count(); ++i)
        form.NameList.setChecked(i, false);
    for (int picture : pictures)
        form.NameList.setChecked(picture, true);
}

void Rig::start(std::initializer_list<int> pictures)
{
    select(pictures);
    form1.menuChosen(ui::MenuId::Start);
}

} // namespace testing
