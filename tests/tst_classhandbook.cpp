// The handbook's page for a school's administrator, taken at its word: its
// commands, as the page has them, make a throwaway PostgreSQL with TLS on
// 127.0.0.1, certificates for the server and a computer, the database and
// the logins; then a computer sends a morning's games through it, and the
// backup and disk commands run.
#include "support/pgserver.h"

#include "classroom/settings.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using testing::PgServer;

namespace {

// The page's blocks of commands, by their step.
QHash<QString, QString> pageSteps(QString *error)
{
    QFile page(QStringLiteral(STRAWMILL_HANDBOOK_DIR "/class.html"));
    if (!page.open(QIODevice::ReadOnly)) {
        *error = page.errorString();
        return {};
    }
    const QString html = QString::fromUtf8(page.readAll());
    static const QRegularExpression block(QStringLiteral("<pre data-step=\"([a-z-]+)\"><code>(.*?)</code></pre>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    QHash<QString, QString> steps;
    for (const QRegularExpressionMatch &m : block.globalMatch(html)) {
        QString text = m.captured(2);
        text.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&#39;"), QLatin1String("'"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        steps.insert(m.captured(1), text);
    }
    return steps;
}

int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

} // namespace

class ClassHandbookTest : public QObject {
    Q_OBJECT

    PgServer m_server;
    QTemporaryDir m_dir;
    QHash<QString, QString> m_steps;
    QHash<QString, QString> m_values; // the names each block begins with, for this test

    // Runs a step of the page as it stands, its names set for this test;
    // psql reaches the test's server as its superuser, as `sudo -i -u
    // postgres` would on the school's.
    QString run(const QString &step, const QString &folder, bool *ok)
    {
        *ok = false;
        QString script = m_steps.value(step);
        if (script.isEmpty())
            return QStringLiteral("the page has no step %1").arg(step);
        for (auto v = m_values.cbegin(); v != m_values.cend(); ++v) {
            const QRegularExpression line(QStringLiteral("^%1=.*$").arg(v.key()), QRegularExpression::MultilineOption);
            script.replace(line, QStringLiteral("%1='%2'").arg(v.key(), v.value()));
        }
        // Where this build keeps what an installed Strawmill has, and the
        // user the test's server runs as instead of postgres.
        script.replace(QStringLiteral("/usr/share/strawmill/class/schema.sql"), PgServer::schemaFile());
        script.replace(QStringLiteral("chown postgres:"), QStringLiteral("chown %1:").arg(m_server.serverUser()));
        QProcess shell;
        shell.setWorkingDirectory(folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGHOST"), m_server.socketDir());
        env.insert(QStringLiteral("PGPORT"), QString::number(m_server.port()));
        env.insert(QStringLiteral("PGUSER"), QStringLiteral("postgres"));
        env.remove(QStringLiteral("PGSERVICEFILE"));
        shell.setProcessEnvironment(env);
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.start(QStringLiteral("sh"), {QStringLiteral("-e"), QStringLiteral("-c"), script});
        if (!shell.waitForFinished(120000)) {
            shell.kill();
            shell.waitForFinished();
            return QStringLiteral("step %1 did not end").arg(step);
        }
        const QString output = QString::fromLocal8Bit(shell.readAll());
        *ok = shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
        return QStringLiteral("step %1: %2").arg(step, output);
    }

private slots:
    void initTestCase()
    {
        // The page's commands are root's (a key given to root, read by the
        // pupils' group), as on a school's server and computers.
        if (::geteuid() != 0)
            QSKIP("the handbook's commands are run as root");
        QString error;
        m_steps = pageSteps(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_server.setPort(freeLoopbackPort());
        QVERIFY(m_server.port() > 0);
        STRAWMILL_SET_UP_PG_SERVER_BARE(m_server);
        // A cluster as Debian makes it reaches 127.0.0.1 with a password;
        // here the classroom network is 127.0.0.1, so those lines go.
        QFile hba(m_server.folder() + QStringLiteral("/data/pg_hba.conf"));
        QVERIFY(hba.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(hba.readAll()).split(QLatin1Char('\n'));
        hba.close();
        lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("host")); });
        QVERIFY(hba.open(QIODevice::WriteOnly | QIODevice::Truncate));
        hba.write(lines.join(QLatin1Char('\n')).toUtf8());
        hba.close();

        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("computer")));
        m_values = {{QStringLiteral("SERVER_NAME"), QStringLiteral("localhost")},
                    {QStringLiteral("TLS_DIR"), m_dir.filePath(QStringLiteral("tls"))},
                    {QStringLiteral("SERVER_ADDRESS"), QStringLiteral("127.0.0.1")},
                    {QStringLiteral("CLASSROOM_NET"), QStringLiteral("127.0.0.1/32")},
                    {QStringLiteral("CLIENT_DIR"), m_dir.filePath(QStringLiteral("computer/strawmill"))},
                    {QStringLiteral("SERVICE_FILE"), m_dir.filePath(QStringLiteral("computer/pg_service.conf"))},
                    {QStringLiteral("BACKUP_DIR"), m_dir.filePath(QStringLiteral("backups"))}};
        // The names are the page's: a block that no longer sets one would
        // run with the school's example instead.
        for (auto v = m_values.cbegin(); v != m_values.cend(); ++v) {
            bool set = false;
            for (const QString &script : std::as_const(m_steps))
                set = set || script.contains(QLatin1Char('\n') + v.key() + QLatin1Char('=')) || script.startsWith(v.key() + QLatin1Char('='));
            QVERIFY2(set, qPrintable(v.key()));
        }
        // The server's folder is the server user's; the test's folder must
        // be reachable by it for the certificates.
        QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ExeOther | QFile::ExeGroup);
    }

    void theHandbooksCommandsMakeAWorkingTlsClass()
    {
        bool ok = false;
        QString output = run(QStringLiteral("certificates"), m_dir.path(), &ok);
        QVERIFY2(ok, qPrintable(output));
        output = run(QStringLiteral("settings"), m_dir.path(), &ok);
        QVERIFY2(ok, qPrintable(output));
        output = run(QStringLiteral("database"), m_dir.path(), &ok);
        QVERIFY2(ok, qPrintable(output));
        output = run(QStringLiteral("client-certificate"), m_dir.path(), &ok);
        QVERIFY2(ok, qPrintable(output));
        // systemctl restart postgresql, for the test's own server.
        QVERIFY(m_server.stop());
        m_server.setTcp(true);
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        output = run(QStringLiteral("computer"), m_dir.filePath(QStringLiteral("tls")), &ok);
        QVERIFY2(ok, qPrintable(output));

        // The computer, through its service only: TLS, its certificate's name.
        QProcessEnvironment computer = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"PGHOST", "PGUSER", "PGDATABASE", "PGSSLMODE", "PGSERVICE"})
            computer.remove(QString::fromLatin1(name));
        computer.insert(QStringLiteral("PGSERVICEFILE"), m_values.value(QStringLiteral("SERVICE_FILE")));
        computer.insert(QStringLiteral("PGPORT"), QString::number(m_server.port())); // the page's server is on 5432
        QProcess psql;
        psql.setProcessEnvironment(computer);
        psql.setProcessChannelMode(QProcess::MergedChannels);
        psql.start(QStringLiteral("psql"), {QStringLiteral("service=strawmill-class"), QStringLiteral("-XAtc"),
                                            QStringLiteral("SELECT ssl, client_dn, current_user FROM pg_stat_ssl"
                                                           " WHERE pid = pg_backend_pid()")});
        QVERIFY(psql.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(psql.readAll()).trimmed(), QStringLiteral("t|/CN=pc_2b_01|pc_2b_01"));
        // Without the certificate the server turns the same login away.
        psql.start(QStringLiteral("psql"), {QStringLiteral("host=localhost dbname=strawmill user=pc_2b_01 sslmode=require"),
                                            QStringLiteral("-XAtc"), QStringLiteral("SELECT 1")});
        QVERIFY(psql.waitForFinished(60000));
        QVERIFY(psql.exitCode() != 0);

        // A morning's games, sent by the program's own sender.
        QProcess machine;
        machine.setProcessEnvironment(computer);
        machine.setProcessChannelMode(QProcess::ForwardedChannels);
        machine.start(QStringLiteral(STRAWMILL_CLASS_MACHINE),
                      {m_dir.filePath(QStringLiteral("computer/history.sqlite")), QStringLiteral("Mia"), QStringLiteral("100"),
                       classroom::connectOptions(QStringLiteral("strawmill-class"), 5)});
        QVERIFY(machine.waitForFinished(300000));
        QCOMPARE(machine.exitCode(), 0);
        QCOMPARE(m_server.psql(QStringLiteral("SELECT count(*), string_agg(DISTINCT sent_by, ',') FROM strawmill.answers")),
                 QStringLiteral("100|pc_2b_01"));
        QCOMPARE(m_server.psql(QStringLiteral("SELECT rolconnlimit FROM pg_roles WHERE rolname = 'pc_2b_01'")),
                 QStringLiteral("3"));

        output = run(QStringLiteral("backup"), m_dir.path(), &ok);
        QVERIFY2(ok, qPrintable(output));
        const QStringList dumps = QDir(m_values.value(QStringLiteral("BACKUP_DIR"))).entryList({QStringLiteral("strawmill-*.dump")});
        QCOMPARE(dumps.size(), 1);
        QVERIFY(QFileInfo(m_values.value(QStringLiteral("BACKUP_DIR")) + QLatin1Char('/') + dumps.constFirst()).size() > 1000);
        output = run(QStringLiteral("disk"), m_dir.path(), &ok);
        QVERIFY2(ok, qPrintable(output));
        QVERIFY2(output.contains(QLatin1String(" kB")) || output.contains(QLatin1String(" MB")), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(ClassHandbookTest)
#include "tst_classhandbook.moc"
