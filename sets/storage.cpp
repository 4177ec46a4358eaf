#include "sets/storage.h"

namespace sets {

Storage::Storage(const QString &root) : m_root(root) {}

QList<Set> Storage::list() const { return {}; }

std::optional<Set> Storage::load(const QString &) const { return std::nullopt; }

bool Storage::remove(const QString &, QString *error)
{
    if (error)
        *error = QStringLiteral("not yet");
    return false;
}

bool Storage::rename(const QString &, const QString &, QString *error)
{
    if (error)
        *error = QStringLiteral("not yet");
    return false;
}

bool Storage::saveNames(const QString &, const QList<Entry> &, QString *error)
{
    if (error)
        *error = QStringLiteral("not yet");
    return false;
}

void Storage::removeLeftovers() {}

} // namespace sets
