/*
 * Turns a picture set into versioned JSON and reads it back under strict checks. writeManifest
 * stores each picture by file name only; readManifest joins that name to the folder it is given,
 * checks on disk that a regular file is there, and refuses the whole manifest at its first fault,
 * giving a reason through why when that is not null. The isSafe… patterns keep ids and picture
 * names free of '/', leading dots and other characters, so that a name cannot lead out of the
 * folder.
 */
#include "sets/manifest.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <sys/stat.h>

namespace sets {

namespace {

constexpr int Version = 1;
constexpr int MaxSide = 16384;
constexpr int MaxTextLength = 1024;

const auto EnglishKey = QStringLiteral("English");
const auto ItalianKey = QStringLiteral("Italian");
const auto RiverPlateKey = QStringLiteral("River Plate Spanish");

bool matches(const QString &text, const QRegularExpression &pattern)
{
    return pattern.match(text).hasMatch();
}

// A text field: missing is empty; anything but a string, or too long, is a fault.
bool readText(const QJsonObject &object, const QString &key, int maxLength, QString *out)
{
    const QJsonValue value = object.value(key);
    // A missing or null field reads as empty; the caller decides whether empty is allowed.
    if (value.isUndefined() || value.isNull()) {
        out->clear();
        return true;
    }
    // A number, an object or a string longer than maxLength (counted in UTF-16 code units, as
    // QString::size counts) makes the caller refuse.
    if (!value.isString() || value.toString().size() > maxLength)
        return false;
    *out = value.toString();
    return true;
}

} // namespace

bool isSafeSetId(const QString &id)
{
    // \z anchors at the very end, where $ would also accept a final newline: "set-1" passes, while
    // "-set", "Set" and a 65-character id fail.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9-]{0,63}\\z"));
    return matches(id, pattern);
}

bool isSafeEntryId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]{0,63}\\z"));
    return matches(id, pattern);
}

bool isSafePictureName(const QString &name)
{
    // "robin_1.jpg" passes; "../x.jpg", "x.JPG" and "x.jpg.png" fail, so the name never holds a
    // path.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]{0,63}\\.jpg\\z"));
    return matches(name, pattern);
}

QByteArray writeManifest(const Set &set)
{
    QJsonArray entries;
    for (const Entry &entry : set.entries) {
        QJsonObject names;
        names.insert(EnglishKey, entry.names.english);
        names.insert(ItalianKey, entry.names.italian);
        names.insert(RiverPlateKey, entry.names.riverPlate);
        QJsonObject object;
        object.insert(QStringLiteral("id"), entry.id);
        // Only the file name is written, because reading rebuilds the path under whatever folder
        // the set is then in.
        object.insert(QStringLiteral("picture"), QFileInfo(entry.picture).fileName());
        object.insert(QStringLiteral("width"), entry.size.width());
        object.insert(QStringLiteral("height"), entry.size.height());
        object.insert(QStringLiteral("name"), entry.name);
        object.insert(QStringLiteral("names"), names);
        object.insert(QStringLiteral("source"), entry.sourceFile);
        object.insert(QStringLiteral("author"), entry.author);
        object.insert(QStringLiteral("licence"), entry.licence);
        entries.append(object);
    }
    QJsonObject root;
    root.insert(QStringLiteral("version"), Version);
    root.insert(QStringLiteral("name"), set.name);
    root.insert(QStringLiteral("entries"), entries);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<Set> readManifest(const QByteArray &bytes, const QString &id, const QString &folder, QString *why)
{
    const auto refuse = [why](const QString &reason) -> std::optional<Set> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return refuse(QStringLiteral("not a JSON object"));
    const QJsonObject root = document.object();
    // A missing or non-numeric version reads as -1, so it is refused like any other version.
    if (root.value(QStringLiteral("version")).toInt(-1) != Version)
        return refuse(QStringLiteral("unknown version"));

    Set set;
    set.id = id;
    set.folder = folder;
    // A name made only of blanks counts as none.
    if (!readText(root, QStringLiteral("name"), MaxNameLength, &set.name) || set.name.trimmed().isEmpty())
        return refuse(QStringLiteral("no name"));
    const QJsonValue entriesValue = root.value(QStringLiteral("entries"));
    if (!entriesValue.isArray())
        return refuse(QStringLiteral("no entries"));
    const QJsonArray entries = entriesValue.toArray();
    // The message carries the count, e.g. "0 entries" for an empty array.
    if (entries.size() < MinPictures || entries.size() > MaxPictures)
        return refuse(QStringLiteral("%1 entries").arg(entries.size()));

    const QByteArray folderName = QFile::encodeName(folder);
    // These catch duplicates across entries: two entries both naming "a.jpg" refuse the manifest
    // at the second.
    QSet<QString> ids;
    QSet<QString> pictures;
    for (const QJsonValue &value : entries) {
        if (!value.isObject())
            return refuse(QStringLiteral("an entry is no object"));
        const QJsonObject object = value.toObject();
        Entry entry;
        QString picture;
        // A missing id reads as empty, which isSafeEntryId rejects, so every entry must carry one.
        if (!readText(object, QStringLiteral("id"), 64, &entry.id) || !isSafeEntryId(entry.id)
            || ids.contains(entry.id))
            return refuse(QStringLiteral("an entry's id is missing, repeated or unsafe"));
        ids.insert(entry.id);
        if (!readText(object, QStringLiteral("picture"), 128, &picture) || !isSafePictureName(picture)
            || pictures.contains(picture))
            return refuse(QStringLiteral("entry %1: the picture's name is missing, repeated or unsafe").arg(entry.id));
        pictures.insert(picture);
        // The picture must be a file of the set's own, not a link out of it.
        struct stat info {};
        const QByteArray path = folderName + '/' + QFile::encodeName(picture);
        // lstat does not follow a final symbolic link, so a link, a folder or a missing file here
        // all fail S_ISREG.
        if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            return refuse(QStringLiteral("entry %1: no picture file").arg(entry.id));
        entry.picture = folder + QLatin1Char('/') + picture;

        // A non-numeric value, such as the string "12", reads as 0 and is refused by the check
        // below.
        const int width = object.value(QStringLiteral("width")).toInt(0);
        const int height = object.value(QStringLiteral("height")).toInt(0);
        if (width < 1 || height < 1 || width > MaxSide || height > MaxSide)
            return refuse(QStringLiteral("entry %1: no size").arg(entry.id));
        entry.size = QSize(width, height);

        if (!readText(object, QStringLiteral("name"), MaxNameLength, &entry.name) || entry.name.trimmed().isEmpty())
            return refuse(QStringLiteral("entry %1: no name").arg(entry.id));
        const QJsonValue namesValue = object.value(QStringLiteral("names"));
        // Absent names are allowed: toObject then yields an empty object and all three
        // translations read as empty. Any other type refuses.
        if (!namesValue.isUndefined() && !namesValue.isObject())
            return refuse(QStringLiteral("entry %1: names are no object").arg(entry.id));
        const QJsonObject names = namesValue.toObject();
        if (!readText(names, EnglishKey, MaxNameLength, &entry.names.english)
            || !readText(names, ItalianKey, MaxNameLength, &entry.names.italian)
            || !readText(names, RiverPlateKey, MaxNameLength, &entry.names.riverPlate))
            return refuse(QStringLiteral("entry %1: a name is no text or too long").arg(entry.id));
        // Source, author and licence may each be absent; only a wrong type or excess length
        // refuses.
        if (!readText(object, QStringLiteral("source"), MaxTextLength, &entry.sourceFile)
            || !readText(object, QStringLiteral("author"), MaxTextLength, &entry.author)
            || !readText(object, QStringLiteral("licence"), MaxTextLength, &entry.licence))
            return refuse(QStringLiteral("entry %1: a text field is no text or too long").arg(entry.id));
        set.entries.append(entry);
    }
    return set;
}

} // namespace sets
