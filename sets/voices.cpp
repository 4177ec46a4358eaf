/*
 * Names recorded voices "<entry id>.<code>.wav", finds them for a set, and copies the sound files
 * that came with an imported folder into the new set. A sound is matched to a picture by its
 * case-folded base name, or by that name plus a language code; its bytes are capped at
 * MaxVoiceBytes, checked for a RIFF WAVE header and written once for each language it applies to.
 */
#include "sets/voices.h"

#include "sets/files.h"

#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace sets {

namespace {

const QString Wav = QStringLiteral(".wav");

// The entry a sound file's base name names, and the language (-1: the
// languages whose name is the file's own).
struct Target {
    qsizetype entry = -1;
    int language = -1;
};

int languageOf(const QString &code)
{
    for (int language = 0; language < LanguageCount; ++language) {
        if (code.compare(languageCode(language), Qt::CaseInsensitive) == 0)
            return language;
    }
    return -1;
}

} // namespace

QString languageCode(int language)
{
    switch (language) {
    // Any other number, negative ones included, gives "en".
    case Italian: return QStringLiteral("it");
    case RiverPlate: return QStringLiteral("es");
    default: break;
    }
    return QStringLiteral("en");
}

QString voiceFileName(const QString &entryId, int language)
{
    return entryId + QLatin1Char('.') + languageCode(language) + Wav;
}

QString voicesFolder(const Set &set, const QString &builtInVoices)
{
    return set.builtIn ? builtInVoices : set.folder;
}

QString voicePath(const Set &set, const QString &entryId, int language, const QString &builtInVoices)
{
    const QString folder = voicesFolder(set, builtInVoices);
    // An out-of-range language gives an empty path rather than the English one that voiceFileName
    // would make.
    if (folder.isEmpty() || language < 0 || language >= LanguageCount)
        return {};
    return folder + QLatin1Char('/') + voiceFileName(entryId, language);
}

QString voiceFor(const Set &set, const QString &entryId, int language, const QString &builtInVoices)
{
    const QString path = voicePath(set, entryId, language, builtInVoices);
    if (path.isEmpty())
        return {};
    struct stat info {};
    // lstat does not follow links, so a link is refused, and an empty file counts as none.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0)
        return {};
    return path;
}

bool looksLikeWave(QByteArrayView head)
{
    // Bytes 0 to 3 must be "RIFF" and bytes 8 to 11 "WAVE"; the size field in bytes 4 to 7 is not
    // checked.
    return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WAVE", 4) == 0;
}

bool isVoiceFileName(const QString &file)
{
    // The name must be longer than the suffix, so a file named just ".wav" has no base name and is
    // not a voice.
    return file.endsWith(Wav, Qt::CaseInsensitive) && file.size() > Wav.size();
}

int importVoices(int sourceFolder, int setFolder, const std::vector<VoiceFile> &voices, const QList<Entry> &entries,
                 QList<Skipped> &skipped)
{
    // The pictures by their file's base name, as a parent names the sound beside it.
    QHash<QString, qsizetype> byBase;
    for (qsizetype i = 0; i < entries.size(); ++i)
        byBase.insert(QFileInfo(entries.at(i).sourceFile).completeBaseName().toCaseFolded(), i);

    for (const VoiceFile &voice : voices) {
        const QString base = voice.file.chopped(Wav.size());
        Target target;
        // "cow.it.jpg" may have a "cow.it.wav" of its own; else ".it" names the language.
        target.entry = byBase.value(base.toCaseFolded(), -1);
        if (target.entry < 0) {
            const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
            const int language = dot > 0 ? languageOf(base.mid(dot + 1)) : -1;
            if (language >= 0) {
                target.entry = byBase.value(base.left(dot).toCaseFolded(), -1);
                target.language = language;
            }
        }
        if (target.entry < 0) {
            skipped.append({voice.file, QStringLiteral("a sound with no picture of the same name")});
            continue;
        }
        QByteArray bytes;
        bool tooLarge = false;
        if (!files::readSmallFileAt(sourceFolder, voice.fileName, MaxVoiceBytes, &bytes, &tooLarge)) {
            skipped.append({voice.file, tooLarge ? QStringLiteral("over %1 MB").arg(MaxVoiceBytes / (1024 * 1024))
                                                 : QStringLiteral("could not be read")});
            continue;
        }
        if (!looksLikeWave(bytes)) {
            skipped.append({voice.file, QStringLiteral("not a sound this program can play")});
            continue;
        }
        const Entry &entry = entries.at(target.entry);
        for (int language = 0; language < LanguageCount; ++language) {
            // With no language in the name, the sound goes to each language whose name equals the
            // entry's name, ignoring case. For name "cow" with English "Cow" and Italian "Mucca",
            // only the English file is written.
            const bool wanted = target.language < 0
                ? entry.nameFor(language).compare(entry.name, Qt::CaseInsensitive) == 0
                : language == target.language;
            if (!wanted)
                continue;
            // A language's own file wins over the file for every language.
            const QByteArray name = QFile::encodeName(voiceFileName(entry.id, language));
            // A language's own file is unlinked first so that it replaces what a common sound
            // wrote. A common sound never replaces anything: EEXIST keeps the file already there.
            if (target.language >= 0)
                ::unlinkat(setFolder, name.constData(), 0);
            if (const int error = files::writeNewFileAt(setFolder, name, bytes, false)) {
                if (error == EEXIST)
                    continue;
                // Any other write error stops the whole import with its errno.
                return error;
            }
        }
    }
    return 0;
}

} // namespace sets
