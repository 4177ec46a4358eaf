// What the Extra file commands do when the file is not what they expect: anything
// but a regular file, a file beyond the limits (one just at them loads), a save that
// cannot be written.
#include "support/fakes.h"
#include "support/forkedchild.h"

#include "names/extrafile.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <system_error>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing;
using ui::MenuId;

namespace {

// What a load may change, to show that a failed one changed none of it.
struct LoadedState {
    explicit LoadedState(Rig &rig)
        : entries(rig.form.NameList.entries())
        , names(rig.game().AnimalNames)
        , caption(rig.form.menus[MenuId::Language].caption)
    {
        for (MenuId item : {MenuId::English, MenuId::Italian, MenuId::RiverPlatan, MenuId::LoadExtra})
            marks.append(rig.form.menus[item].checked);
    }
    bool operator==(const LoadedState &) const = default;

    std::vector<ui::ListEntry> entries;
    names::Names names;
    QString caption;
    QList<bool> marks;
};

enum class WriteFailure { FileSizeLimit, FullDisk };

// What a save made in a child process saw. A child is where a write can be
// made to fail for real, even for the superuser: under a small file size
// limit, or on a full file system that only the child sees.
struct ChildSave {
    bool exited = false;    // the child reported and ended normally
    QString notRun;         // why the failure could not be set up here
    QStringList messages;   // "title: text"
    QByteArray file;        // the Extra file after the save
    QStringList folder;     // everything in its folder after the save
};

QString errorText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

// Runs in the child: no QTest macros here.
ChildSave saveUnder(WriteFailure failure, const QString &folder, const QByteArray &old)
{
    ChildSave seen;
    if (failure == WriteFailure::FullDisk) {
        // In a mount namespace of the child's own, nothing stays mounted after it.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("strawmill-test", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=16k") != 0) {
            seen.notRun = QStringLiteral("no small file system can be mounted here: ") + errorText(errno);
            return seen;
        }
    }
    const QString path = folder + QStringLiteral("/StrawmillExtra.txt");
    QFile oldFile(path);
    if (!oldFile.open(QIODevice::WriteOnly) || oldFile.write(old) != old.size() || !oldFile.flush()) {
        seen.notRun = QStringLiteral("the old file could not be written: ") + oldFile.errorString();
        return seen;
    }
    oldFile.close();
    if (failure == WriteFailure::FullDisk) {
        QFile filler(folder + QStringLiteral("/filler"));
        const QByteArray page(4096, 'x');
        if (filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            while (filler.write(page) == page.size()) {
            }
        }
    } else {
        // Past the limit a write fails with EFBIG instead of ending the process.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    Rig rig(path);
    rig.form1.menuChosen(MenuId::SaveExtra);
    for (const ScriptedDialogs::Shown &message : rig.dialogs.messages)
        seen.messages.append(message.title + QStringLiteral(": ") + message.text);
    seen.file = readFile(path);
    seen.folder = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    return seen;
}

ChildSave saveInChild(WriteFailure failure, const QString &folder, const QByteArray &old)
{
    ChildSave seen;
    const QByteArray report = testing::reportFromChild(
        [&] {
            const ChildSave inChild = saveUnder(failure, folder, old);
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << inChild.notRun << inChild.messages << inChild.file << inChild.folder;
            return bytes;
        },
        &seen.exited);
    QDataStream in(report);
    in >> seen.notRun >> seen.messages >> seen.file >> seen.folder;
    return seen;
}

} // namespace

class ExtraFileFailureTest : public QObject {
    Q_OBJECT

private slots:
    // Whatever lies in the file's place, the window answers at once with a
    // message, and the list, its marks and the language stay as they were.
    void failedLoadChangesNothing_data()
    {
        QTest::addColumn<QString>("inTheWay");
        QTest::addColumn<QString>("message"); // with {folder} and {file} to fill in
        const QString notFound = QStringLiteral(
            "File not found on current path :\r\r{folder}\r\r"
            "Customize the animal list and save the list (click on the list with the RIGHT MOUSE BUTTON)");
        QTest::newRow("missing file") << "nothing" << notFound;
        QTest::newRow("a folder of that name") << "folder" << notFound;
        QTest::newRow("FIFO") << "fifo" << notFound;
        QTest::newRow("socket") << "socket" << notFound;
        QTest::newRow("link to a device") << "device" << notFound;
        QTest::newRow("file over the size limit")
            << "large"
            << "The file is too large for a list of names :\r\r{file}\r\rA list of names can take at most 4 MB.";
        QTest::newRow("name over the length limit")
            << "long name"
            << "The name on line 3 is too long for a card :\r\r{file}\r\rA name can have at most 255 characters.";
    }
    void failedLoadChangesNothing()
    {
        QFETCH(QString, inTheWay);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("StrawmillExtra.txt"));
        const QByteArray native = QFile::encodeName(path);
        if (inTheWay == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("StrawmillExtra.txt")));
        } else if (inTheWay == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else if (inTheWay == QLatin1String("socket")) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            QVERIFY(size_t(native.size()) < sizeof(address.sun_path));
            std::copy(native.begin(), native.end(), address.sun_path);
            QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
            ::close(fd);
        } else if (inTheWay == QLatin1String("device")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (inTheWay == QLatin1String("large")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(names::ExtraFileLimits{}.bytes + 1)); // sparse: nothing written
        } else if (inTheWay == QLatin1String("long name")) {
            writeFile(path, "1 Bull\r\n\r\n0 " + QByteArray(256, 'x') + "\r\n1 Duck\r\n");
        }
        Rig rig(path);
        rig.form1.menuChosen(MenuId::RiverPlatan);
        rig.form.NameList.setText(5, QStringLiteral("Gatto"));
        rig.game().AnimalNames[5] = QStringLiteral("Gatto");
        rig.select({2, 7});
        const LoadedState before(rig);

        rig.form1.menuChosen(MenuId::LoadExtra);
        QVERIFY(LoadedState(rig) == before);
        QCOMPARE(rig.dialogs.messages.size(), 1);
        QCOMPARE(rig.dialogs.messages[0].title, QStringLiteral("Extra language"));
        QCOMPARE(rig.dialogs.messages[0].text,
                 message.replace(QStringLiteral("{folder}"), QDir::toNativeSeparators(dir.path()))
                     .replace(QStringLiteral("{file}"), QDir::toNativeSeparators(path)));
    }

    // The limit itself is allowed: a list padded to exactly 4 MB loads.
    void aFileOfExactlyTheSizeLimitLoads()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("StrawmillExtra.txt"));
        QByteArray bytes("1 Bull\r\n0 Cow\r\n");
        bytes += QByteArray(names::ExtraFileLimits{}.bytes - bytes.size(), '\n'); // blank lines
        writeFile(path, bytes);
        QCOMPARE(QFileInfo(path).size(), names::ExtraFileLimits{}.bytes);
        Rig rig(path);

        rig.form1.menuChosen(MenuId::LoadExtra);
        QVERIFY2(rig.dialogs.messages.isEmpty(), qPrintable(rig.dialogs.messages.value(0).text));
        QCOMPARE(rig.form.NameList.count(), 3);
        QCOMPARE(rig.form.NameList.text(1), QStringLiteral("Bull"));
        QCOMPARE(rig.form.NameList.text(2), QStringLiteral("Cow"));
        QVERIFY(rig.form.NameList.isChecked(1) && !rig.form.NameList.isChecked(2));
        QCOMPARE(rig.form.menus[MenuId::Language].caption, QStringLiteral("Language : Extra"));
    }

    void failedSaveSaysSoAndKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("read-only folder") << "readonly";
        QTest::newRow("a folder of that name") << "folder";
        QTest::newRow("missing folder") << "missing";
        QTest::newRow("link to a FIFO") << "fifo"; // as a link to /dev/null would be
    }
    void failedSaveSaysSoAndKeepsTheOldFile()
    {
        QFETCH(QString, where);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("StrawmillExtra.txt"));
        if (where == QLatin1String("readonly")) {
            if (geteuid() == 0)
                QSKIP("the superuser writes into read-only folders");
            writeFile(path, "1 Old\r\n");
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        } else if (where == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("StrawmillExtra.txt")));
        } else if (where == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
            QVERIFY(QFile::link(QStringLiteral("pipe"), path));
        } else {
            path = dir.filePath(QStringLiteral("gone/StrawmillExtra.txt"));
        }
        const auto listing = [&] {
            return QDir(dir.path(), {}, QDir::Name, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
                .entryList();
        };
        const QStringList before = listing();
        Rig rig(path);
        rig.form1.menuChosen(MenuId::SaveExtra);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QCOMPARE(rig.dialogs.messages.size(), 1);
        QCOMPARE(rig.dialogs.messages[0].title, QStringLiteral("Save as Extra"));
        QVERIFY2(rig.dialogs.messages[0].text.contains(QDir::toNativeSeparators(path)),
                 qPrintable(rig.dialogs.messages[0].text));
        if (where == QLatin1String("readonly"))
            QCOMPARE(readFile(path), QByteArray("1 Old\r\n"));
        if (where == QLatin1String("fifo")) {
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
            QVERIFY(S_ISFIFO(info.st_mode));
        }
        QCOMPARE(listing(), before); // no temporary file left behind
    }

    // The disk fills up, or the file reaches its size limit, part way through
    // the save: the old list stays byte for byte, and the message says why.
    void saveThatFailsWhileWritingKeepsTheOldFile_data()
    {
        QTest::addColumn<WriteFailure>("failure");
        QTest::addColumn<int>("error");
        QTest::addColumn<QStringList>("folder");
        QTest::newRow("file size limit") << WriteFailure::FileSizeLimit << EFBIG << QStringList{"StrawmillExtra.txt"};
        QTest::newRow("full disk") << WriteFailure::FullDisk << ENOSPC
                                   << QStringList{"StrawmillExtra.txt", "filler"};
    }
    void saveThatFailsWhileWritingKeepsTheOldFile()
    {
        QFETCH(WriteFailure, failure);
        QFETCH(int, error);
        QFETCH(QStringList, folder);
        QTemporaryDir dir;
        const QByteArray old("1 Old\r\n");
        const ChildSave seen = saveInChild(failure, dir.path(), old);
        QVERIFY(seen.exited);
        if (!seen.notRun.isEmpty())
            QSKIP(qPrintable(seen.notRun));
        const QString path = QDir::toNativeSeparators(dir.filePath(QStringLiteral("StrawmillExtra.txt")));
        QCOMPARE(seen.messages, QStringList{"Save as Extra: The list could not be saved to\r\r" + path + "\r\r"
                                            + errorText(error)});
        QCOMPARE(seen.file, old);
        QCOMPARE(seen.folder, folder); // no temporary file left behind
    }
};

QTEST_APPLESS_MAIN(ExtraFileFailureTest)
#include "tst_extrafilefailures.moc"
