#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

class QSqlDatabase;
class QThread;

namespace classroom {

// An animal whose last first try went wrong.
struct MixUp {
    QString name;   // the right name, as last shown
    QString chosen; // the name chosen instead
    qint64 when = 0; // ms since the epoch, UTC
};

struct PupilProgress {
    QString className;
    QString pupil;
    qint64 lastPlayed = 0; // ms since the epoch, UTC
    qint64 answers = 0;
    QList<MixUp> mixedUp; // by name
};

// The classes the connected teacher may read (the server's row-level
// security decides which), pupils with the most animals still mixed up
// first. Runs on the thread that owns the connection.
std::optional<QList<PupilProgress>> readClassProgress(const QSqlDatabase &db, QString *error);

// Class, pupil, animals still mixed up, how many, last played, answers: a
// header first, UTF-8 with a byte-order mark, as the history's export.
QByteArray classProgressCsv(const QList<PupilProgress> &rows);
// The same into a file, which replaces an older one only once complete.
bool exportClassProgress(const QList<PupilProgress> &rows, const QString &fileName, QString *error);

// "Goose (chose Duck), Hen (chose Goose)"
QString mixUpText(const QList<MixUp> &mixedUp);

// Reads the class view from the teacher's service on a thread of its own.
class ClassReader : public QObject {
    Q_OBJECT
public:
    explicit ClassReader(QString connectOptions, QObject *parent = nullptr);
    // Waits for a read under way: at most the connect timeout, or the
    // statement timeout once connected.
    ~ClassReader() override;

    // Starts a read unless one is under way.
    void read();
    bool busy() const { return m_thread != nullptr; }

Q_SIGNALS:
    // An empty error: the rows as the server has them now.
    void finished(const QList<classroom::PupilProgress> &rows, const QString &error);

private:
    QString m_options;
    QThread *m_thread = nullptr;
};

} // namespace classroom

Q_DECLARE_METATYPE(classroom::PupilProgress)
