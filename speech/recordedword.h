#pragma once

#include <QByteArray>
#include <QString>

namespace speech {

// The longest recorded name played, and the largest file read for one.
constexpr double LongestRecordedSeconds = 10;
constexpr qint64 LargestRecordingBytes = 16LL * 1024 * 1024;

// A recorded name as the player takes it: 16-bit mono samples at
// sampleRate. Empty when there is no such file (the name is then read by
// espeak-ng), or when it cannot be played, which is said once per file on
// standard error.
QByteArray recordedWord(const QString &path, int sampleRate);
// The same from a WAVE file's bytes; what names them in that line.
QByteArray recordedWord(const QByteArray &wav, int sampleRate, const QString &what);

} // namespace speech
