#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include <QPointer>

#include <memory>

class QSqlDatabase;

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
    qint64 lastPlayed = 0; // ms since the epoch, UTC; never later than the answers' arrival
    qint64 answers = 0;
    QList<MixUp> mixedUp; // by name
    qint64 tried = 0;      // pictures named at least once (a skip names none)
    qint64 skips = 0;
    qint64 firstTries = 0; // first answers to a picture shown, skips left out
    qint64 firstRight = 0; // of them right
    QList<double> recentGames; // share right at the first try in the last games, oldest first
    QStringList machines;      // the logins that sent the pupil's answers

    // The share right at the first try; none before any first try.
    std::optional<double> firstTryShare() const;
};

// A word the class mixes up: its latest first try went wrong for `pupils`
// of the `of` pupils who tried it, who took it for `takenFor`.
struct WordMixUp {
    QString className;
    QString name;
    QString takenFor;
    int pupils = 0;
    int of = 0;
};

struct ClassProgress {
    QList<PupilProgress> pupils;
    QList<WordMixUp> words; // the most often mixed up first, ten per class at most
};

// The classes the connected teacher may read (the server's row-level
// security decides which), pupils with the most animals still mixed up
// first, leaving out the machines the teacher hid. Runs on the thread that
// owns the connection.
std::optional<ClassProgress> readClassProgress(const QSqlDatabase &db, QString *error);

// "Hen: taken for Goose by 5 of 6 pupils"
QString wordMixUpText(const WordMixUp &word);
// "40% → 55% → 70%"
QString trendText(const QList<double> &shares);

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
    // Waits for nothing: a read under way ends on its own, unheard.
    ~ClassReader() override;

    // Starts a read unless one is under way; first, with `hide`, leaves
    // that machine's rows out of this teacher's view from now on (an empty
    // name: shows every machine again).
    void read(const std::optional<QString> &hide = std::nullopt);
    bool busy() const { return m_busy; }

Q_SIGNALS:
    // An empty error: the rows as the server has them now.
    void finished(const classroom::ClassProgress &progress, const QString &error);

private:
    QString m_options;
    std::shared_ptr<QPointer<ClassReader>> m_alive; // read and reset on the reader's thread only
    bool m_busy = false;
};

} // namespace classroom

Q_DECLARE_METATYPE(classroom::PupilProgress)
Q_DECLARE_METATYPE(classroom::ClassProgress)
