#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace testing {

// For a test's set-up: skips the test where no server can be had here
// (PgServer::cannotRunHere), fails it where one should have started.
#define STRAWMILL_SET_UP_PG_SERVER(server)                                  \
    do {                                                                     \
        if (!(server).setUp()) {                                             \
            if (!(server).cannotRunHere().isEmpty())                         \
                QSKIP(qPrintable((server).cannotRunHere()));                  \
            QFAIL(qPrintable((server).error()));                             \
        }                                                                    \
    } while (false)

// The same for a cluster without the class database.
#define STRAWMILL_SET_UP_PG_SERVER_BARE(server)                             \
    do {                                                                     \
        if (!(server).setUp(false)) {                                        \
            if (!(server).cannotRunHere().isEmpty())                         \
                QSKIP(qPrintable((server).cannotRunHere()));                  \
            QFAIL(qPrintable((server).error()));                             \
        }                                                                    \
    } while (false)

// A PostgreSQL cluster of the test's own, in a temporary folder, reached
// through a Unix socket only (no TCP). When the test runs as root the server
// runs as `nobody`, since PostgreSQL refuses root. It stops when the object
// goes, and when the test process dies: a small shell beside it waits on a
// pipe from the test and stops the server once that pipe closes.
class PgServer {
public:
    PgServer();
    ~PgServer();
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;

    // initdb, start, the database `strawmill` with the class schema applied
    // (or, without `withDatabase`, a cluster as a fresh installation has it).
    bool setUp(bool withDatabase = true);
    // Why no server can be had on this machine at all, when setUp() failed
    // for that: no PostgreSQL installed, or a test run as root (PostgreSQL
    // refuses root) where no other user can be switched to, as in a package
    // build under fakeroot or in a chroot without runuser. Empty when the
    // server should have started: then the failure is the test's.
    QString cannotRunHere() const { return m_cannotRunHere; }
    bool start();
    // Fast shutdown: running transactions are cut off, clients disconnected.
    bool stop();
    bool isRunning() const;
    QString error() const { return m_error; }

    QString socketDir() const { return m_dir.filePath(QStringLiteral("socket")); }
    int port() const { return m_port; }
    // Before start(): the port, and whether the server may listen on TCP
    // as its own settings say (otherwise on the Unix socket only).
    void setPort(int port) { m_port = port; }
    void setTcp(bool tcp) { m_tcp = tcp; }
    // The user the server runs as, who owns its files.
    QString serverUser() const;
    QString folder() const { return m_dir.path(); }

    // Runs SQL through psql as the given role, in the database strawmill;
    // the rows come back as lines, fields separated by '|'; the error
    // message when it fails.
    QString psql(const QString &sql, const QString &role = QStringLiteral("postgres"), bool *ok = nullptr,
                 const QString &database = QStringLiteral("strawmill"));
    // pg_dump's schema of the database, and pg_dumpall's roles.
    QString dumpSchemaAndRoles();
    bool applySchema();
    // A login role that is a member of the given group role, with the
    // group's limits (strawmill.limit_logins()).
    bool addLogin(const QString &role, const QString &group);

    // QPSQL connect options for a role, without any service file.
    QString connectOptions(const QString &role) const;
    // A service file naming `service` for the role, written into the
    // server's folder; its path, for PGSERVICEFILE.
    QString writeServiceFile(const QStringList &services, const QStringList &roles);

    static QString schemaFile();

private:
    QString tool(const char *name) const;
    // Runs a program as the server's user.
    bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr);
    QStringList asServerUser(const QString &program, const QStringList &arguments) const;

    QTemporaryDir m_dir;
    QString m_binDir;
    QString m_error;
    QString m_cannotRunHere;
    QString m_runuser;
    std::unique_ptr<QProcess> m_server;
    int m_port = 5432;
    bool m_tcp = false;
};

} // namespace testing
