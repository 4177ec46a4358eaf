// An import that stops in the middle: cancelled, on a full disk, under a
// file size limit, or by a crash. Each leaves no set behind and says so; the
// storage's own changes fail whole too.
#include "support/forkedchild.h"
#include "support/picturefolder.h"

#include "sets/importjob.h"
#include "sets/storage.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <functional>
#include <system_error>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing::pictures;

namespace {

QStringList rootContents(const QString &root)
{
    return QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString errorText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

// A folder of photographs whose stored copies need some hundred kilobytes.
bool makePhotos(const QString &folder, int count)
{
    for (int i = 1; i <= count; ++i) {
        if (!writeFile(QDir(folder).filePath(QStringLiteral("photo%1.jpg").arg(i)), jpeg(QSize(800, 600), quint32(i))))
            return false;
    }
    return true;
}

enum class Limit { None, FullDisk, FileSize };

// What a child process saw. A child is where a write can be made to fail for
// real, even for the superuser: on a small file system that only the child
// sees, or under a file size limit.
struct ChildRun {
    bool exited = false; // the child reported and ended normally
    QString notRun;      // why the failure could not be set up here
    QStringList lines;   // what the work in the child reported
    QStringList root;    // the storage root's contents afterwards
};

// Runs in the child: no QTest macros here.
QString limitWrites(Limit limit, const QString &root, rlim_t fileSizeLimit)
{
    if (limit == Limit::FullDisk) {
        // In a mount namespace of the child's own, nothing stays mounted after it.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("strawmill-test", QFile::encodeName(root).constData(), "tmpfs", 0, "size=256k") != 0)
            return QStringLiteral("no small file system can be mounted here: ") + errorText(errno);
    } else if (limit == Limit::FileSize) {
        // Past the limit a write fails with EFBIG instead of ending the process.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit fileSize{};
        ::getrlimit(RLIMIT_FSIZE, &fileSize);
        fileSize.rlim_cur = fileSizeLimit;
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
    }
    return {};
}

ChildRun runInChild(Limit limit, const QString &root, const std::function<QStringList()> &work,
                    rlim_t fileSizeLimit = 4000)
{
    ChildRun seen;
    const QByteArray report = testing::reportFromChild(
        [&] {
            ChildRun inChild;
            inChild.notRun = limitWrites(limit, root, fileSizeLimit);
            if (inChild.notRun.isEmpty()) {
                inChild.lines = work();
                inChild.root = rootContents(root);
            }
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << inChild.notRun << inChild.lines << inChild.root;
            return bytes;
        },
        &seen.exited);
    QDataStream in(report);
    in >> seen.notRun >> seen.lines >> seen.root;
    return seen;
}

} // namespace

class SetFailuresTest : public QObject {
    Q_OBJECT

private slots:
    // Cancel at any moment: before the first picture, in the middle, at the
    // last one. No set, no work folder, no lock.
    void cancelledImportLeavesNoSet_data()
    {
        QTest::addColumn<int>("cancelAt");
        QTest::newRow("at the start") << 0;
        QTest::newRow("after the first picture") << 1;
        QTest::newRow("in the middle") << 3;
        QTest::newRow("at the last picture") << 6;
    }
    void cancelledImportLeavesNoSet()
    {
        QFETCH(int, cancelAt);
        QTemporaryDir source, root;
        QVERIFY(makePhotos(source.path(), 6));
        QList<int> seen;
        const sets::Summary summary = sets::Importer(root.path(), source.path()).run([&](int done, int total) {
            seen << done;
            return !(done == cancelAt && total == 6);
        });
        QCOMPARE(seen.last(), cancelAt);
        QVERIFY(summary.cancelled);
        QVERIFY(summary.setId.isEmpty());
        QCOMPARE(sets::summaryLines(summary),
                 QStringList{QStringLiteral("No set was made: the import was cancelled.")});
        QCOMPARE(rootContents(root.path()), QStringList());
    }

    // The disk fills up, or a file may grow no further: the set is not made,
    // the summary says why, the storage root is as before.
    void importThatCannotBeWrittenLeavesNoSet_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("line");
        QTest::newRow("full disk (a small tmpfs)") << int(Limit::FullDisk)
                                                   << "No set was made: the disk is full.";
        QTest::newRow("file size limit") << int(Limit::FileSize)
                                         << "No set was made: the pictures could not be stored (File too large).";
    }
    void importThatCannotBeWrittenLeavesNoSet()
    {
        QFETCH(int, limit);
        QFETCH(QString, line);
        QTemporaryDir source, root;
        QVERIFY(makePhotos(source.path(), 12));
        const ChildRun seen = runInChild(Limit(limit), root.path(), [&] {
            const sets::Summary summary = sets::Importer(root.path(), source.path()).run();
            return sets::summaryLines(summary) << (summary.setId.isEmpty() ? QStringLiteral("no id") : summary.setId);
        });
        if (!seen.notRun.isEmpty())
            QSKIP(qPrintable(seen.notRun));
        QVERIFY(seen.exited);
        QCOMPARE(seen.lines, (QStringList{line, QStringLiteral("no id")}));
        QCOMPARE(seen.root, QStringList());
        // The same folder imports where there is room.
        QCOMPARE(sets::Importer(root.path(), source.path()).run().added, 12);
    }

    // A crash in the middle of an import leaves its work folder; the set
    // list never shows it, and the next start removes it. An import still
    // running meanwhile is left alone.
    void crashedImportIsRemovedAtTheNextStart()
    {
        QTemporaryDir source, root;
        QVERIFY(makePhotos(source.path(), 6));
        const ChildRun crashed = runInChild(Limit::None, root.path(), [&] {
            sets::Importer(root.path(), source.path()).run([](int done, int) {
                if (done == 3)
                    ::_exit(3); // as a crash would end it: no unwinding
                return true;
            });
            return QStringList();
        });
        QVERIFY(!crashed.exited);
        const QStringList left = rootContents(root.path());
        QCOMPARE(left.size(), 2); // the work folder and its lock
        QVERIFY2(left.first().startsWith(QLatin1String(".import-")), qPrintable(left.join(u' ')));

        sets::Storage storage(root.path());
        QCOMPARE(storage.list().size(), 0);

        // Another import at work while the program starts again.
        QStringList whileRunning;
        const sets::Summary running = sets::Importer(root.path(), source.path()).run([&](int done, int) {
            if (done == 2) {
                storage.removeLeftovers();
                whileRunning = rootContents(root.path());
            }
            return true;
        });
        QCOMPARE(running.added, 6);
        QCOMPARE(whileRunning.size(), 2); // its own work folder and lock, the crashed one gone
        QVERIFY(!left.contains(whileRunning.first()));
        QCOMPARE(rootContents(root.path()), QStringList{running.setId});
    }

    // Renaming and saving names replace the manifest whole: when it cannot
    // be written, the set stays as it was.
    void manifestChangesThatCannotBeWrittenChangeNothing_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("rename") << "rename";
        QTest::newRow("save names") << "names";
    }
    void manifestChangesThatCannotBeWrittenChangeNothing()
    {
        QFETCH(QString, change);
        QTemporaryDir source, root;
        QVERIFY(makePhotos(source.path(), 2));
        const sets::Summary made = sets::Importer(root.path(), source.path()).run();
        QCOMPARE(made.added, 2);
        QFile manifest(QDir(root.path()).filePath(made.setId + QStringLiteral("/manifest.json")));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        const QByteArray before = manifest.readAll();
        manifest.close();

        const ChildRun seen = runInChild(Limit::FileSize, root.path(), [&] {
            sets::Storage storage(root.path());
            QString error;
            bool done = false;
            if (change == QLatin1String("rename")) {
                done = storage.rename(made.setId, QStringLiteral("Grandma's farm"), &error);
            } else {
                QList<sets::Entry> entries = storage.load(made.setId)->entries;
                entries[0].names.english = QString(200, QLatin1Char('y'));
                entries[1].author = QString(1000, QLatin1Char('z'));
                done = storage.saveNames(made.setId, entries, &error);
            }
            return QStringList{done ? QStringLiteral("done") : QStringLiteral("refused"), error};
        }, 200); // smaller than the manifest
        QVERIFY(seen.exited);
        QCOMPARE(seen.lines, (QStringList{QStringLiteral("refused"), QStringLiteral("File too large")}));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        QCOMPARE(manifest.readAll(), before);
        QCOMPARE(rootContents(root.path()), QStringList{made.setId});
        QCOMPARE(QDir(QDir(root.path()).filePath(made.setId)).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("1.jpg"), QStringLiteral("2.jpg"), QStringLiteral("manifest.json")}));
    }

    // The job runs the import on a thread of its own and reports on the
    // thread that started it.
    void importJobReportsProgressAndTheSummary()
    {
        QTemporaryDir source, root;
        QVERIFY(makePhotos(source.path(), 5));
        sets::ImportJob job(root.path(), source.path());
        QSignalSpy progressed(&job, &sets::ImportJob::progressed);
        QSignalSpy finished(&job, &sets::ImportJob::finished);
        job.start();
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.size(), 1);
        const auto summary = finished.first().first().value<sets::Summary>();
        QCOMPARE(sets::summaryLines(summary), QStringList{QStringLiteral("5 pictures added")});
        QList<int> done;
        for (const QList<QVariant> &signal : std::as_const(progressed)) {
            done << signal.at(0).toInt();
            QCOMPARE(signal.at(1).toInt(), 5);
        }
        QCOMPARE(done, (QList<int>{0, 1, 2, 3, 4, 5}));
        QCOMPARE(sets::Storage(root.path()).list().size(), 1);
    }

    void cancelledImportJobMakesNoSet()
    {
        QTemporaryDir source, root;
        QVERIFY(makePhotos(source.path(), 3));
        sets::ImportJob job(root.path(), source.path());
        QSignalSpy finished(&job, &sets::ImportJob::finished);
        job.cancel();
        job.start();
        QVERIFY(finished.wait(30000));
        const auto summary = finished.first().first().value<sets::Summary>();
        QVERIFY(summary.cancelled);
        QCOMPARE(sets::summaryLines(summary), QStringList{QStringLiteral("No set was made: the import was cancelled.")});
        QCOMPARE(rootContents(root.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(SetFailuresTest)
#include "tst_setfailures.moc"
