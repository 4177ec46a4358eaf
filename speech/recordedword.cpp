/*
 * Reads a recording file without waiting on a FIFO or following a link, decodes it as WAV up to a
 * length limit, resamples it to the requested rate and returns the mono 16-bit samples as bytes.
 * Any failure gives an empty array. A reason is printed once per path or name, and a missing file
 * prints nothing.
 */
#include "speech/recordedword.h"

#include "speech/voiceshaping.h"
#include "speech/wav.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace speech {

namespace {

// This is keyed on what alone, so a second, different reason for the same file is never printed.
void reportOnce(const QString &what, const QString &why)
{
    static QMutex mutex;
    static QSet<QString> reported;
    {
        const QMutexLocker locker(&mutex);
        if (reported.contains(what))
            return;
        reported.insert(what);
    }
    qWarning().noquote() << QStringLiteral("strawmill: %1 cannot be played (%2); the name is read instead").arg(what, why);
}

// The bytes of a plain file, never waiting on a FIFO or following a link;
// false when it is not there.
bool readRecording(const QString &path, QByteArray *bytes, QString *why)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; O_NOFOLLOW makes a final
    // symbolic link fail, and that failure is reported.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A missing file or directory just means there is no recording: false is returned with no
        // reason.
        if (errno != ENOENT && errno != ENOTDIR)
            *why = QString::fromLocal8Bit(::strerror(errno));
        return false;
    }
    struct stat info {};
    // fstat on the open descriptor checks the very file that will be read.
    bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!read) {
        *why = QStringLiteral("not a plain file");
    } else if (info.st_size > LargestRecordingBytes) {
        *why = QStringLiteral("too large");
        read = false;
    } else {
        bytes->resize(qsizetype(info.st_size));
        qsizetype done = 0;
        while (done < bytes->size()) {
            const ssize_t got = ::read(fd, bytes->data() + done, size_t(bytes->size() - done));
            if (got < 0 && errno == EINTR)
                continue;
            // End of file, or an error other than EINTR, ends the loop; a file shorter than its
            // stat size leaves fewer bytes, and read stays true.
            if (got <= 0)
                break;
            done += got;
        }
        bytes->resize(done);
    }
    ::close(fd);
    return read;
}

} // namespace

QByteArray recordedWord(const QString &path, int sampleRate)
{
    QByteArray wav;
    QString why;
    if (!readRecording(path, &wav, &why)) {
        if (!why.isEmpty())
            reportOnce(path, why);
        // An empty array means there is nothing to play.
        return {};
    }
    return recordedWord(wav, sampleRate, path);
}

QByteArray recordedWord(const QByteArray &wav, int sampleRate, const QString &what)
{
    QString why;
    const std::optional<MonoPcm> decoded = decodeWav(wav, &why, LongestRecordedSeconds);
    if (!decoded) {
        reportOnce(what, why);
        return {};
    }
    const MonoPcm pcm = resampled(*decoded, sampleRate);
    // The samples are copied out at two bytes each, in the machine's own byte order.
    return QByteArray(reinterpret_cast<const char *>(pcm.samples.data()), qsizetype(pcm.samples.size() * sizeof(qint16)));
}

} // namespace speech
