/*
 * Runs a PostgreSQL cluster of the test's own from the newest server binaries under
 * /usr/lib/postgresql. setUp checks that runuser works when running as root, makes the socket
 * folder and hands it to nobody under root, then runs initdb and start, and can create the
 * strawmill database with the class schema. Every tool goes through run, which waits for it,
 * merges its output and keeps any failure text in m_error. start launches the server inside a
 * shell that blocks reading stdin, so stop, by closing that pipe, makes the shell interrupt the
 * server.
 */
#include "support/pgserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace testing {

namespace {

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// The newest PostgreSQL that Debian's packages installed.
QString findBinDir()
{
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    // Versions sort by number, newest first, so "16" comes before "9"; a folder name that is not a
    // number counts as 0.
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &version : versions) {
        const QString bin = lib.filePath(version + QStringLiteral("/bin"));
        // A version folder without initdb is passed over for the next older one.
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return {};
}

} // namespace

// The XXXXXX template makes a fresh, uniquely named folder; setUp checks through isValid whether
// it was made.
PgServer::PgServer()
    : m_dir(QDir::tempPath() + QStringLiteral("/strawmill-pg-XXXXXX"))
    , m_binDir(findBinDir())
{
}

PgServer::~PgServer()
{
    stop();
}

QString PgServer::schemaFile()
{
    return QStringLiteral(STRAWMILL_CLASS_SCHEMA);
}

QString PgServer::tool(const char *name) const
{
    return m_binDir + QLatin1Char('/') + QLatin1String(name);
}

QStringList PgServer::asServerUser(const QString &program, const QStringList &arguments) const
{
    if (!runningAsRoot())
        return QStringList{program} + arguments;
    // Under root each program is wrapped as runuser -u nobody -- program, so what it creates
    // belongs to the server's user.
    return QStringList{m_runuser, QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), program}
        + arguments;
}

bool PgServer::run(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Two minutes per tool; a timeout, a crash and a non-zero exit all count as failure, and the
    // merged output becomes the error text.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    if (output)
        *output = process.readAll();
    return true;
}

QString PgServer::serverUser() const
{
    if (runningAsRoot())
        return QStringLiteral("nobody");
    // getpwuid gives null for a uid with no account entry, and the name is then empty.
    const passwd *me = ::getpwuid(::geteuid());
    return me ? QString::fromLocal8Bit(me->pw_name) : QString();
}

bool PgServer::setUp(bool withDatabase)
{
    if (m_binDir.isEmpty()) {
        // Setting m_cannotRunHere as well lets the set-up macros skip the test rather than fail
        // it.
        m_error = m_cannotRunHere = QStringLiteral("no PostgreSQL server under /usr/lib/postgresql (Debian: postgresql)");
        return false;
    }
    if (runningAsRoot()) {
        // A build's PATH may leave out the system folders.
        m_runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"));
        if (m_runuser.isEmpty())
            m_runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        // Running `true` as nobody shows whether runuser can really switch users here; if it
        // cannot, that is a reason to skip, not a failure.
        QProcess probe;
        if (!m_runuser.isEmpty())
            probe.start(m_runuser, {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), QStringLiteral("true")});
        if (m_runuser.isEmpty() || !probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit
            || probe.exitCode() != 0) {
            m_error = m_cannotRunHere = QStringLiteral(
                "run as root, and runuser cannot start a program as nobody here: PostgreSQL refuses to run as root");
            return false;
        }
    }
    // The socket folder must exist before the server starts, since -k points the server at it for
    // its socket.
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkdir(QStringLiteral("socket"))) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    if (runningAsRoot()) {
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody) {
            m_error = QStringLiteral("no user nobody to run the server as");
            return false;
        }
        // Both folders go to nobody so that initdb can create the data folder and the server can
        // create its socket.
        for (const QString &path : {m_dir.path(), socketDir()}) {
            if (::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
                m_error = QStringLiteral("cannot hand %1 to nobody").arg(path);
                return false;
            }
        }
    }
    // --auth=trust lets local roles connect without a password, and --no-sync skips flushing to
    // disk, which suits a cluster thrown away after the test.
    const QStringList initdb = asServerUser(tool("initdb"),
        {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-U"), QStringLiteral("postgres"),
         QStringLiteral("--auth=trust"), QStringLiteral("--no-locale"), QStringLiteral("-E"), QStringLiteral("UTF8"),
         QStringLiteral("--no-sync")});
    // start runs only when initdb succeeded; either one's failure text is already in m_error.
    if (!run(initdb.first(), initdb.mid(1)) || !start())
        return false;
    if (!withDatabase)
        return true;
    bool ok = false;
    // Connects to the postgres database that initdb creates, since strawmill does not exist yet.
    psql(QStringLiteral("CREATE DATABASE strawmill"), QStringLiteral("postgres"), &ok, QStringLiteral("postgres"));
    return ok && applySchema();
}

bool PgServer::start()
{
    // Calling start on a running server does nothing, so start may follow stop or be repeated.
    if (isRunning())
        return true;
    // The shell stops the server when the test's end of the pipe closes,
    // whether the test stopped it or died.
    QStringList arguments{QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\" & pid=$!; read line; kill -INT $pid; wait $pid"),
                          tool("postgres"), QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")),
                          QStringLiteral("-k"), socketDir(), QStringLiteral("-p"), QString::number(port()),
                          QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"),
                          QStringLiteral("unix_socket_permissions=0700")};
    // Otherwise the cluster's own settings say (the handbook's test).
    if (!m_tcp)
        arguments += {QStringLiteral("-c"), QStringLiteral("listen_addresses="), QStringLiteral("-c"),
                      QStringLiteral("max_connections=80")};
    // The shell takes postgres as $0 and its options as $@ and runs it in the background. It then
    // blocks on read; when stdin reaches its end, it sends SIGINT (PostgreSQL's fast shutdown) and
    // waits for the server to exit.
    const QStringList command = asServerUser(QStringLiteral("sh"), arguments);
    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    // The server's output is appended to server.log, so it lasts across restarts and can be quoted
    // when the server never becomes ready.
    m_server->setStandardOutputFile(m_dir.filePath(QStringLiteral("server.log")), QIODevice::Append);
    m_server->start(command.first(), command.mid(1));
    if (!m_server->waitForStarted()) {
        m_error = QStringLiteral("the server could not be started");
        return false;
    }
    // pg_isready is polled about every 100 ms for up to 30 s; the loop leaves early once the shell
    // has exited, since no server can come up then.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        QProcess ready;
        ready.start(tool("pg_isready"), {QStringLiteral("-q"), QStringLiteral("-h"), socketDir(), QStringLiteral("-p"),
                                         QString::number(port())});
        if (ready.waitForFinished(10000) && ready.exitCode() == 0)
            return true;
        if (m_server->state() == QProcess::NotRunning)
            break;
        QThread::msleep(100);
    }
    QFile log(m_dir.filePath(QStringLiteral("server.log")));
    log.open(QIODevice::ReadOnly);
    m_error = QStringLiteral("the server did not become ready: ") + QString::fromLocal8Bit(log.readAll());
    return false;
}

bool PgServer::stop()
{
    if (!m_server)
        return true;
    // Closing stdin is the only stop signal: the shell's read returns, and it interrupts the
    // server and waits for it; a minute is allowed for that.
    m_server->closeWriteChannel();
    const bool stopped = m_server->waitForFinished(60000);
    // Reset even after a timeout, so isRunning reports false and the next start launches a new
    // process.
    m_server.reset();
    return stopped;
}

bool PgServer::isRunning() const
{
    return m_server && m_server->state() == QProcess::Running;
}

QString PgServer::psql(const QString &sql, const QString &role, bool *ok, const QString &database)
{
    QByteArray output;
    const bool done = run(tool("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                                         QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                         QStringLiteral("-h"), socketDir(), QStringLiteral("-p"), QString::number(port()),
                                         QStringLiteral("-U"), role, QStringLiteral("-d"), database,
                                         QStringLiteral("-c"), sql},
                          &output);
    if (ok)
        *ok = done;
    // -A and -t give unaligned rows with no header, so SELECT 1 returns "1". On failure the error
    // text comes back instead, so only ok tells the two apart.
    return done ? QString::fromUtf8(output).trimmed() : m_error;
}

QString PgServer::dumpSchemaAndRoles()
{
    const QStringList where{QStringLiteral("-h"), socketDir(), QStringLiteral("-p"), QString::number(port()),
                            QStringLiteral("-U"), QStringLiteral("postgres")};
    QByteArray schema;
    QByteArray roles;
    if (!run(tool("pg_dump"), where + QStringList{QStringLiteral("-s"), QStringLiteral("strawmill")}, &schema)
        || !run(tool("pg_dumpall"), where + QStringList{QStringLiteral("-r")}, &roles))
        return m_error;
    // pg_dump guards its output with a key made anew for every dump.
    QStringList lines = QString::fromUtf8(schema + roles).split(QLatin1Char('\n'));
    lines.removeIf([](const QString &line) {
        return line.startsWith(QLatin1String("\\restrict ")) || line.startsWith(QLatin1String("\\unrestrict "));
    });
    return lines.join(QLatin1Char('\n'));
}

bool PgServer::applySchema()
{
    // ON_ERROR_STOP makes psql exit non-zero at the first failing statement of the file, so run
    // reports the failure.
    return run(tool("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                              QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), socketDir(), QStringLiteral("-p"),
                              QString::number(port()), QStringLiteral("-U"), QStringLiteral("postgres"),
                              QStringLiteral("-d"), QStringLiteral("strawmill"), QStringLiteral("-f"), schemaFile()});
}

bool PgServer::addLogin(const QString &role, const QString &group)
{
    // The role name is double-quoted, so its case is kept; the group goes into the SQL as written.
    bool ok = false;
    // As the handbook has it: the login, then the limits of its group.
    psql(QStringLiteral("CREATE ROLE \"%1\" LOGIN IN ROLE %2; CALL strawmill.limit_logins()").arg(role, group),
         QStringLiteral("postgres"), &ok);
    return ok;
}

QString PgServer::connectOptions(const QString &role) const
{
    // Semicolon-separated options, as QPSQL takes them; the host is the socket folder, so the
    // connection uses the Unix socket.
    return QStringLiteral("host=%1;port=%2;dbname=strawmill;user=%3;connect_timeout=5")
        .arg(socketDir())
        .arg(port())
        .arg(role);
}

QString PgServer::writeServiceFile(const QStringList &services, const QStringList &roles)
{
    const QString path = m_dir.filePath(QStringLiteral("pg_service.conf"));
    QFile file(path);
    // An empty path means the file could not be opened.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // Service i gets roles.value(i), so a missing role gives an empty user line: services {a, b}
    // with roles {x} write user=x under [a] and user= under [b].
    for (qsizetype i = 0; i < services.size(); ++i) {
        file.write(QStringLiteral("[%1]\nhost=%2\nport=%3\ndbname=strawmill\nuser=%4\n\n")
                       .arg(services[i], socketDir())
                       .arg(port())
                       .arg(roles.value(i))
                       .toUtf8());
    }
    return path;
}

} // namespace testing
