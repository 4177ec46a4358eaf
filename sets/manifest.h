#pragma once
// manifest.json of a stored set: its name and entries. Read with every field
// checked, since the folder is on the user's disk and may have been edited,
// damaged or made by someone else.

#include "sets/set.h"

#include <optional>

namespace sets {

inline constexpr auto ManifestFileName = "manifest.json";
inline constexpr qsizetype MaxManifestBytes = 4 * 1024 * 1024;

// Set ids name a folder under the storage root: lower-case letters, digits
// and '-', never '.', '/' or anything a path could climb with.
bool isSafeSetId(const QString &id);
// Entry ids: letters, digits, '-' and '_'.
bool isSafeEntryId(const QString &id);
// A picture's file name in the set folder: one plain name ending in ".jpg".
bool isSafePictureName(const QString &name);

QByteArray writeManifest(const Set &set);

// The set in folder (absolute), or nothing with why; pictures must be
// regular files in that folder.
std::optional<Set> readManifest(const QByteArray &bytes, const QString &id, const QString &folder, QString *why);

} // namespace sets
