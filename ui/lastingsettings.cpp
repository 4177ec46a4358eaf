/*
 * Routes every settings change through one process-wide writer. setValue() and remove() record the
 * change in a waiting table and wake a thread, started on the first change. That thread moves the
 * table aside, then writes and syncs it with QSettings outside the lock. Reads check the waiting
 * table, then the in-flight one, before the file, so a change is seen before it reaches the disk.
 * Counts of changes asked for and written let waitForWrites() block until the disk has caught up.
 */
#include "ui/lastingsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QSettings>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace ui {

namespace {

QSettings settings()
{
    return QSettings(LastingSettings::fileName(), QSettings::NativeFormat);
}

// Changes not on the disk yet (nothing: removed), and the thread that
// writes them.
class Writer {
public:
    static Writer &instance()
    {
        static Writer writer;
        return writer;
    }

    ~Writer() { stop(); }

    // An empty outer optional means no change is pending for the key; an empty inner one means a
    // pending removal. The waiting table is newer than the one being written, so it is checked
    // first.
    std::optional<std::optional<QVariant>> pending(const QString &key)
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_waiting.constFind(key); it != m_waiting.cend())
            return *it;
        if (const auto it = m_writing.constFind(key); it != m_writing.cend())
            return *it;
        return std::nullopt;
    }

    void change(const QString &key, std::optional<QVariant> value)
    {
        std::lock_guard lock(m_mutex);
        // A second change to the same key, made before the thread takes the table, replaces the
        // first; only the last is written.
        m_waiting.insert(key, std::move(value));
        ++m_asked;
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { run(); });
            // Written before the application's objects go, while QSettings still works.
            if (QCoreApplication::instance())
                qAddPostRoutine([] { Writer::instance().stop(); });
        }
        m_wake.notify_all();
    }

    void wait()
    {
        std::unique_lock lock(m_mutex);
        // It also returns when no thread is running, as before the first change, when there is
        // nothing to wait for.
        m_done.wait(lock, [this] { return m_written == m_asked || !m_thread.joinable(); });
    }

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_wake.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
        // Cleared after the join, so that a later change can start a fresh thread that does not
        // exit at once.
        m_stopping = false;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_waiting.isEmpty(); });
            // The loop ends only when nothing is waiting, so changes made before stop() are still
            // written.
            if (m_waiting.isEmpty() && m_stopping)
                return;
            m_writing = std::exchange(m_waiting, {});
            // Changes made while this batch is written raise m_asked past this snapshot, so wait()
            // keeps blocking for them.
            const quint64 asked = m_asked;
            lock.unlock();
            {
                QSettings s = settings();
                for (auto it = m_writing.cbegin(); it != m_writing.cend(); ++it) {
                    if (*it)
                        s.setValue(it.key(), **it);
                    else
                        s.remove(it.key());
                }
                s.sync(); // the disk's flush, here and not on the window's thread
            }
            lock.lock();
            // The in-flight table is cleared only after the write, so value() never falls back to
            // a file that still lacks the change.
            m_writing.clear();
            m_written = asked;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    QHash<QString, std::optional<QVariant>> m_waiting;
    QHash<QString, std::optional<QVariant>> m_writing;
    quint64 m_asked = 0;
    quint64 m_written = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace

QString LastingSettings::fileName()
{
    // As QSettings finds the user's folder: XDG_CONFIG_HOME when it is an
    // absolute path, else ~/.config.
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    // If the variable is unset or relative, the result is ~/.config/Strawmill/strawmill.conf.
    if (!QDir::isAbsolutePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.config");
    return folder + QStringLiteral("/Strawmill/strawmill.conf");
}

QVariant LastingSettings::value(const QString &key, const QVariant &fallback)
{
    // A pending removal reads as the fallback, just as the file would once the removal is written.
    if (const auto changed = Writer::instance().pending(key))
        return changed->value_or(fallback);
    return settings().value(key, fallback);
}

void LastingSettings::setValue(const QString &key, const QVariant &value)
{
    Writer::instance().change(key, value);
}

void LastingSettings::remove(const QString &key)
{
    Writer::instance().change(key, std::nullopt);
}

void LastingSettings::waitForWrites()
{
    Writer::instance().wait();
}

} // namespace ui
