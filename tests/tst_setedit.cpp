// The set editor without a window: names by the rename rules, recorded names
// per entry and language, pictures taken out and added, and a save that is
// whole or nothing, a full disk included. Sounds beside the pictures of an
// imported folder become the entries' recorded names.
#include "support/picturefolder.h"

#include "sets/importer.h"
#include "sets/setedit.h"
#include "sets/storage.h"
#include "sets/voices.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <functional>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing::pictures;
using sets::English;
using sets::Italian;
using sets::RiverPlate;

namespace {

// Builds a QString from UTF-8 bytes, used for accented and typographic text in literals.
QString u(const char *utf8) { return QString::fromUtf8(utf8); }

// Lists every entry, hidden and system ones too, without . and .., sorted by name, so any stray
// file a save leaves behind shows up.
QStringList rootContents(const QString &root)
{
    return QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Returns an empty array when the file cannot be opened, so a missing voice compares equal to
// QByteArray().
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bytes of a small WAVE file; the tag tells one from another.
QByteArray wave(char tag)
{
    // Every tag gets the same 16-byte start followed by 24 tag bytes, 40 bytes in all.
    QByteArray bytes("RIFF\x28\0\0\0WAVEfmt ", 16);
    bytes += QByteArray(24, tag);
    return bytes;
}

// A folder of pictures (by base name), imported by the real import.
QString importSet(const QString &root, const QString &folder, const QStringList &pictures,
                  const QHash<QString, QByteArray> &others = {})
{
    // Each picture gets the next seed, so no two pictures in the folder have the same bytes.
    QDir().mkpath(folder);
    quint32 seed = 1;
    for (const QString &picture : pictures)
        writeFile(QDir(folder).filePath(picture + QStringLiteral(".jpg")), jpeg(QSize(40, 30), seed++));
    for (auto file = others.cbegin(); file != others.cend(); ++file)
        writeFile(QDir(folder).filePath(file.key()), file.value());
    return sets::Importer(root, folder).run().setId;
}

// Matches names exactly, case included; the pointer points into set.entries and is valid only
// while that set lives, or it is nullptr when no entry matches.
const sets::Entry *named(const sets::Set &set, const QString &name)
{
    for (const sets::Entry &entry : set.entries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

} // namespace

// Builds sets with the real importer in temporary directories, edits them through SetEdit and
// checks what storage loads and what lies on the disk before and after each save.
class SetEditTest : public QObject {
    Q_OBJECT

private slots:
    // cow.wav speaks cow in every language whose name is "cow"; cow.it.wav
    // is the Italian one; a sound with no picture or no sound inside is listed.
    void soundsBesideThePicturesBecomeTheirVoices()
    {
        QTemporaryDir base, root;
        const QString folder = QDir(base.path()).filePath(QStringLiteral("farm"));
        // The file names take the language code in either case, and notes.wav holds no sound data.
        const QHash<QString, QByteArray> others{
            {QStringLiteral("cow.wav"), wave('c')},
            {QStringLiteral("pig.IT.wav"), wave('p')},
            {QStringLiteral("hen.wav"), wave('h')},
            {QStringLiteral("hen.es.wav"), wave('e')},
            {QStringLiteral("horse.wav"), wave('x')},
            {QStringLiteral("notes.wav"), QByteArray("not a sound at all")},
            {QStringLiteral("names.csv"), QByteArray("file,English,Italian,River Plate Spanish\n"
                                                     "cow.jpg,Cow,Mucca,\n")},
        };
        QVERIFY(QDir().mkpath(folder));
        quint32 seed = 1;
        for (const QString &picture : {QStringLiteral("cow"), QStringLiteral("pig"), QStringLiteral("hen"), QStringLiteral("notes")})
            QVERIFY(writeFile(QDir(folder).filePath(picture + QStringLiteral(".jpg")), jpeg(QSize(40, 30), seed++)));
        for (auto file = others.cbegin(); file != others.cend(); ++file)
            QVERIFY(writeFile(QDir(folder).filePath(file.key()), file.value()));
        sets::Importer importer(root.path(), folder);
        const sets::Summary summary = importer.run();
        QVERIFY2(summary.error.isEmpty(), qPrintable(summary.error));
        // Four pictures are added; horse.wav has no picture and notes.wav cannot be played, so
        // both are listed in the summary.
        QCOMPARE(summary.added, 4);
        QCOMPARE(sets::summaryLines(summary), (QStringList{QStringLiteral("4 pictures added"),
                                                           QStringLiteral("Names taken from names.csv for 1 picture"),
                                                           QStringLiteral("horse.wav: a sound with no picture of the same name"),
                                                           QStringLiteral("notes.wav: not a sound this program can play")}));

        const sets::Set set = *sets::Storage(root.path()).load(summary.setId);
        // A missing entry gives "no entry", which is never equal to the empty array of a missing
        // voice.
        const auto voice = [&set](const QString &name, int language) {
            const sets::Entry *entry = named(set, name);
            return entry ? readAll(sets::voiceFor(set, entry->id, language, {})) : QByteArray("no entry");
        };
        // "Cow" is the file's own word; "Mucca" is not.
        QCOMPARE(voice(QStringLiteral("cow"), English), wave('c'));
        QCOMPARE(voice(QStringLiteral("cow"), Italian), QByteArray());
        // The River Plate Spanish column of names.csv is blank, so the entry keeps the name cow
        // and cow.wav speaks for it.
        QCOMPARE(voice(QStringLiteral("cow"), RiverPlate), wave('c'));
        // pig.IT.wav counts as Italian even in capitals, and only for Italian.
        QCOMPARE(voice(QStringLiteral("pig"), Italian), wave('p'));
        QCOMPARE(voice(QStringLiteral("pig"), English), QByteArray());
        // A language's own file wins over the one for every language.
        QCOMPARE(voice(QStringLiteral("hen"), English), wave('h'));
        // hen.es.wav is taken for River Plate Spanish.
        QCOMPARE(voice(QStringLiteral("hen"), RiverPlate), wave('e'));
        // notes has a picture, but its sound file cannot be played, so it gets no voice.
        QCOMPARE(voice(QStringLiteral("notes"), English), QByteArray());
    }

    // Names are trimmed, inner blanks are collapsed to one, text is made NFC and the length must
    // be 1 to 255; a clash with another entry's name is found whatever the case; on a problem the
    // message comes back and the Italian name stays "cow".
    void aNameFollowsTheRenameRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("problem");
        QTest::newRow("a plain word") << "Mucca" << "Mucca" << "";
        QTest::newRow("blanks around and inside") << "  vacca   da   latte " << "vacca da latte" << "";
        QTest::newRow("decomposed accent, made NFC") << u("pulcino\u0301") << u("pulcinó") << "";
        QTest::newRow("255 characters") << QString(255, QLatin1Char('a')) << QString(255, QLatin1Char('a')) << "";
        QTest::newRow("256 characters") << QString(256, QLatin1Char('a')) << "cow"
                                        << "A name needs 1 to 255 characters.";
        QTest::newRow("empty") << "" << "cow" << "A name needs 1 to 255 characters.";
        QTest::newRow("blanks only") << "   " << "cow" << "A name needs 1 to 255 characters.";
        QTest::newRow("another picture's name, in other letters")
            << "PIG" << "cow" << "Another picture of this set is called pig already.";
    }
    void aNameFollowsTheRenameRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QFETCH(QString, problem);
        QTemporaryDir base, root;
        const QString id = importSet(root.path(), QDir(base.path()).filePath(QStringLiteral("farm")),
                                     {QStringLiteral("cow"), QStringLiteral("pig")});
        sets::Storage storage(root.path());
        sets::SetEdit edit(*storage.load(id), {});
        // The import does not fix the order of the entries, so the row of cow is found by
        // comparing addresses.
        const int cow = named(edit.set(), QStringLiteral("cow")) == &edit.entry(0) ? 0 : 1;
        QCOMPARE(edit.rename(cow, Italian, text), problem);
        QCOMPARE(edit.name(cow, Italian), kept);
        QCOMPARE(edit.name(cow, English), QStringLiteral("cow"));
        // Only an accepted rename marks the edit as changed.
        QCOMPARE(edit.changed(), problem.isEmpty());
        QString error;
        QVERIFY2(edit.save(&error), qPrintable(error));
        const sets::Set saved = *storage.load(id);
        QCOMPARE(named(saved, QStringLiteral("cow"))->nameFor(Italian), kept);
        QCOMPARE(named(saved, QStringLiteral("cow"))->nameFor(English), QStringLiteral("cow"));
        // After the save the root holds only the set's folder, with no other file beside it.
        QCOMPARE(rootContents(root.path()), QStringList{id});
    }

    // Voices recorded, replaced and removed, pictures taken out and added:
    // all of it on the disk after one save, nothing before it.
    void everyChangeIsWrittenOnlyBySave()
    {
        QTemporaryDir base, root;
        const QString id = importSet(root.path(), QDir(base.path()).filePath(QStringLiteral("farm")),
                                     {QStringLiteral("cow"), QStringLiteral("goat"), QStringLiteral("pig")},
                                     {{QStringLiteral("goat.wav"), wave('g')}, {QStringLiteral("pig.wav"), wave('p')}});
        sets::Storage storage(root.path());
        const sets::Set before = *storage.load(id);
        const QByteArray manifestBefore = readAll(before.folder + QStringLiteral("/manifest.json"));
        sets::SetEdit edit(before, {});
        const auto row = [&edit](const QString &name) {
            for (int i = 0; i < edit.count(); ++i) {
                if (edit.entry(i).name == name)
                    return i;
            }
            return -1;
        };
        // goat.wav gives goat an English voice; cow has no Italian one yet.
        QVERIFY(edit.hasVoice(row(QStringLiteral("goat")), English));
        QVERIFY(!edit.hasVoice(row(QStringLiteral("cow")), Italian));
        edit.setVoice(row(QStringLiteral("cow")), Italian, wave('m'));
        edit.setVoice(row(QStringLiteral("goat")), English, wave('G'));
        edit.removeVoice(row(QStringLiteral("pig")), English);
        QCOMPARE(edit.newVoice(row(QStringLiteral("cow")), Italian), wave('m'));
        // Removing pig's English voice leaves its file for every language, so the Italian voice is
        // still there.
        QVERIFY(!edit.storedVoice(row(QStringLiteral("pig")), Italian).isEmpty()); // its file is for every language
        // Removing pig leaves two pictures and is accepted with an empty message; removing another
        // would leave one and is refused.
        QCOMPARE(edit.removeEntry(row(QStringLiteral("pig"))), QString());
        QCOMPARE(edit.removeEntry(0), u("A set needs at least 2 pictures."));

        // The second set is imported into the editor's own import root; its Cow clashes with cow
        // whatever the case and is skipped, hen is added, and the count goes back to 3.
        const QString more = importSet(edit.importRoot(), QDir(base.path()).filePath(QStringLiteral("more")),
                                       {QStringLiteral("hen"), QStringLiteral("Cow")},
                                       {{QStringLiteral("hen.it.wav"), wave('h')}});
        const sets::Set added = *sets::Storage(edit.importRoot()).load(more);
        const QList<sets::Skipped> skipped = edit.addEntries(added);
        QCOMPARE(skipped.size(), 1);
        QCOMPARE(skipped.first().file + QStringLiteral(": ") + skipped.first().reason,
                 QStringLiteral("Cow.jpg: same name as cow in this set"));
        QCOMPARE(edit.count(), 3);

        // Nothing on the disk yet.
        QCOMPARE(readAll(before.folder + QStringLiteral("/manifest.json")), manifestBefore);
        // On disk the set is still cow, goat and pig.
        QCOMPARE(storage.load(id)->entries.size(), 3);

        QString error;
        QVERIFY2(edit.save(&error), qPrintable(error));
        const sets::Set after = *storage.load(id);
        QStringList names;
        for (const sets::Entry &entry : after.entries)
            names << entry.name;
        QCOMPARE(names, (QStringList{QStringLiteral("cow"), QStringLiteral("goat"), QStringLiteral("hen")}));
        const auto voice = [&after](const QString &name, int language) {
            return readAll(sets::voiceFor(after, named(after, name)->id, language, {}));
        };
        QCOMPARE(voice(QStringLiteral("cow"), Italian), wave('m'));
        QCOMPARE(voice(QStringLiteral("goat"), English), wave('G'));
        // Only goat's English voice was replaced, so the Italian one still comes from goat.wav.
        QCOMPARE(voice(QStringLiteral("goat"), Italian), wave('g'));
        QCOMPARE(voice(QStringLiteral("hen"), Italian), wave('h'));
        QCOMPARE(readAll(named(after, QStringLiteral("hen"))->picture).left(2), QByteArray("\xff\xd8"));
        // The picture taken out still shows in a game in progress; the
        // next tidy-up leaves the folder with what the set has, nothing of
        // it. The editor's import folder went with the editor.
        const QString pig = named(before, QStringLiteral("pig"))->picture;
        QCOMPARE(readAll(pig).left(2), QByteArray("\xff\xd8"));
        // The count below is the test's fixed count of nine files, and pig's picture is not among
        // them.
        storage.removeLeftovers();
        QStringList files = QDir(after.folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 3 + 1 + 5);
        QVERIFY(!files.contains(QFileInfo(pig).fileName()));
        // The tidy-up keeps everything the saved set uses: its entries, hen's picture and the
        // voices.
        QCOMPARE(storage.load(id)->entries.size(), 3);
        QCOMPARE(readAll(named(after, QStringLiteral("hen"))->picture).left(2), QByteArray("\xff\xd8"));
        QCOMPARE(voice(QStringLiteral("cow"), Italian), wave('m'));
        QCOMPARE(voice(QStringLiteral("goat"), Italian), wave('g'));
    }

    // The farm animals keep their names and pictures; their voices go to a
    // folder of their own, made on the first save.
    void theBuiltInSetTakesOnlyVoices()
    {
        QTemporaryDir data;
        const QString voices = QDir(data.path()).filePath(QStringLiteral("voices"));
        sets::Set farm = sets::builtIn();
        // Entry 1 is given a name in each of the three languages before editing.
        farm.entries[1].names = {QStringLiteral("Cow"), QStringLiteral("Mucca"), QStringLiteral("Vaca")};
        sets::SetEdit edit(farm, voices);
        QCOMPARE(edit.rename(1, Italian, QStringLiteral("Vacca")),
                 u("The farm animals' names are fixed; only their voices can be recorded."));
        QCOMPARE(edit.removeEntry(1), u("The farm animals cannot be taken out."));
        // The built-in set has no import root.
        QCOMPARE(edit.importRoot(), QString());
        // Both refused edits leave the edit unchanged.
        QVERIFY(!edit.changed());
        edit.setVoice(1, Italian, wave('m'));
        QString error;
        QVERIFY2(edit.save(&error), qPrintable(error));
        // The Italian voice of entry 1 is found by the id "2" in the voices folder given to the
        // editor.
        QCOMPARE(readAll(sets::voiceFor(farm, QStringLiteral("2"), Italian, voices)), wave('m'));
        // The first save creates the voices folder and nothing else under data.
        QCOMPARE(rootContents(data.path()), QStringList{QStringLiteral("voices")});

        // A new editor finds the voice saved by the first one.
        sets::SetEdit again(farm, voices);
        QVERIFY(again.hasVoice(1, Italian));
        again.removeVoice(1, Italian);
        again.setVoice(2, English, wave('d'));
        QVERIFY2(again.save(&error), qPrintable(error));
        // Entry 1's Italian file is deleted, and entry 2's English voice is stored as 3.en.wav,
        // the only file left.
        QCOMPARE(QDir(voices).entryList(QDir::Files), QStringList{QStringLiteral("3.en.wav")});
        QCOMPARE(rootContents(data.path()), QStringList{QStringLiteral("voices")});
    }

    // On a small file system of its own, filled to the last byte or with
    // room for the lock and the folder but not the manifest (the last file
    // a save writes), the save fails with its reason and the set is the
    // one it was, byte for byte.
    void aFullDiskKeepsTheOldSet_data()
    {
        QTest::addColumn<int>("pagesLeft");    // 4 KB pages of the disk left free
        QTest::addColumn<bool>("recordVoice"); // a new voice to write, or only a name
        QTest::newRow("full to the last byte, a voice recorded") << 0 << true;
        QTest::newRow("room for all but the manifest") << 1 << false;
    }
    // The work runs in a child process, so the small mount and the full disk never reach this
    // process.
    void aFullDiskKeepsTheOldSet()
    {
        QFETCH(int, pagesLeft);
        QFETCH(bool, recordVoice);
        QTemporaryDir base, root;
        QStringList seen;
        QString notRun;
        const bool exited = inChildOnSmallDisk(root.path(), &notRun, &seen, [&] {
            QStringList lines;
            const QString id = importSet(root.path(), QDir(base.path()).filePath(QStringLiteral("farm")),
                                         {QStringLiteral("cow"), QStringLiteral("pig")});
            sets::Storage storage(root.path());
            const sets::Set before = *storage.load(id);
            const QByteArray manifest = readAll(before.folder + QStringLiteral("/manifest.json"));
            // Blocks are written until a write or flush falls short, which fills the file system;
            // the filler is then cut back by pagesLeft pages of 4096 bytes.
            QFile filler(QDir(root.path()).filePath(QStringLiteral("filler")));
            filler.open(QIODevice::WriteOnly);
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
            filler.close();
            // std::max keeps the new size at 0 or above when the filler is shorter than the room
            // to free.
            filler.resize(std::max<qint64>(0, filler.size() - pagesLeft * 4096LL));
            sets::SetEdit edit(before, {});
            edit.rename(0, Italian, QStringLiteral("Mucca"));
            if (recordVoice)
                edit.setVoice(0, Italian, wave('m') + QByteArray(100000, 'm'));
            QString error;
            // Each step adds one line for the parent to compare: the save's outcome, whether the
            // manifest changed, the set's files and the root's contents.
            lines << (edit.save(&error) ? QStringLiteral("saved") : error);
            lines << (readAll(before.folder + QStringLiteral("/manifest.json")) == manifest ? QStringLiteral("same")
                                                                                          : QStringLiteral("changed"));
            lines << QDir(before.folder).entryList(QDir::Files).join(QLatin1Char(' '));
            // The set's id changes from run to run, so it is written as <set> to give a fixed
            // expected line.
            lines << rootContents(root.path()).join(QLatin1Char(' ')).replace(id, QStringLiteral("<set>"));
            return lines;
        });
        // Where the mount cannot be made, the child reports why and the test is skipped rather
        // than failed.
        if (!notRun.isEmpty())
            QSKIP(qPrintable(notRun));
        QVERIFY(exited);
        // The save fails as disk full, the manifest and the set's files are as before, and the
        // root holds only the set and the filler.
        QCOMPARE(seen, (QStringList{QStringLiteral("The changes were not saved: the disk is full."),
                                    QStringLiteral("same"), QStringLiteral("1.jpg 2.jpg manifest.json"),
                                    QStringLiteral("<set> filler")}));
    }

private:
    // Runs work in a child process that has a 256 KB tmpfs at root; what
    // it returns comes back through a pipe.
    static bool inChildOnSmallDisk(const QString &root, QString *notRun, QStringList *seen,
                                   const std::function<QStringList()> &work)
    {
        // If the pipe cannot be made, the function returns false before forking, leaving notRun
        // and seen as they were.
        int ends[2];
        if (::pipe(ends) != 0)
            return false;
        // fork returns 0 in the child, which does the work and leaves only through _exit, skipping
        // the parent's cleanup.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ends[0]);
            QString why;
            QStringList lines;
            // A new mount namespace with / made private, recursively, keeps the tmpfs mount from
            // reaching the parent or the rest of the system.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount("strawmill-test", QFile::encodeName(root).constData(), "tmpfs", 0, "size=256k") != 0)
                why = QStringLiteral("no small file system can be mounted here");
            else
                lines = work();
            // The reason and the lines are serialised with QDataStream, in the order the parent
            // reads them back.
            QByteArray report;
            QDataStream out(&report, QIODevice::WriteOnly);
            out << why << lines;
            // A short write continues from where it stopped; a failed write exits with status 1,
            // which the parent sees as not exited.
            for (qsizetype done = 0; done < report.size();) {
                const ssize_t written = ::write(ends[1], report.constData() + done, size_t(report.size() - done));
                if (written <= 0)
                    ::_exit(1);
                done += written;
            }
            ::_exit(0);
        }
        ::close(ends[1]);
        // The parent closed its write end first, so read returns 0 once the child's end closes.
        QByteArray report;
        char buffer[4096];
        // Reads until end of file, retries after EINTR and stops on any other error.
        for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
            if (got > 0)
                report.append(buffer, got);
            else if (errno != EINTR)
                break;
        }
        ::close(ends[0]);
        int status = 0;
        // True only when fork succeeded and the child exited normally with status 0.
        const bool exited = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)
                            && WEXITSTATUS(status) == 0;
        QDataStream in(report);
        in >> *notRun >> *seen;
        return exited;
    }
};

QTEST_GUILESS_MAIN(SetEditTest)
#include "tst_setedit.moc"
