#pragma once
// Recorded names: one WAVE file per entry and language, "<entry id>.<language
// code>.wav", in an imported set's own folder; the built-in set's in a
// folder of their own (AppDataLocation/voices), since the program's files are
// not the parent's to change.

#include "sets/importer.h"
#include "sets/set.h"

#include <QByteArrayView>

#include <optional>
#include <vector>

namespace sets {

inline constexpr qint64 MaxVoiceBytes = 16LL * 1024 * 1024;
inline constexpr int LanguageCount = 3;

// "en", "it", "es": the language part of a voice file's name.
QString languageCode(int language);
QString voiceFileName(const QString &entryId, int language);
// Where a set's recorded names are: the set's folder, or builtInVoices.
QString voicesFolder(const Set &set, const QString &builtInVoices);
// Where the recorded name of an entry in that language is kept, whether or
// not there is one; empty for no language of the three.
QString voicePath(const Set &set, const QString &entryId, int language, const QString &builtInVoices);
// The recorded name of an entry in that language, or empty when there is
// none (a link or anything but a plain file does not count).
QString voiceFor(const Set &set, const QString &entryId, int language, const QString &builtInVoices);

// The start of a RIFF WAVE file; what plays is checked when it plays.
bool looksLikeWave(QByteArrayView head);

// A sound file brought in with a folder of pictures: "cow.wav" is the voice
// of cow.jpg in every language whose name is the file's own (no other name
// given, or the same word), "cow.it.wav" its Italian voice.
struct VoiceFile {
    QByteArray fileName; // as on disk
    QString file;        // as shown
};
bool isVoiceFileName(const QString &file);

// Copies the voices of the new set's entries (made from the files named by
// their sourceFile) from the chosen folder into the set being made. Sounds
// that fit no picture, or cannot be played, are listed as skipped. Returns
// the errno of a failed write (the set is then not made), or 0.
int importVoices(int sourceFolder, int setFolder, const std::vector<VoiceFile> &voices, const QList<Entry> &entries,
                 QList<Skipped> &skipped);

} // namespace sets
