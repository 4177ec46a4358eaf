/*
 * A read-only, sequential QIODevice over a byte array. readData() copies from a moving offset and
 * emits firstRead on the first read that returns bytes.
 */
#include "speech/pcmsource.h"

#include <algorithm>
#include <cstring>

namespace speech {

PcmSource::PcmSource(QByteArray samples, QObject *parent)
    : QIODevice(parent)
    , m_samples(std::move(samples))
{
}

qint64 PcmSource::bytesAvailable() const
{
    // QIODevice's own buffered bytes are added, as an override of bytesAvailable() must do.
    return m_samples.size() - m_offset + QIODevice::bytesAvailable();
}

qint64 PcmSource::readData(char *data, qint64 maxSize)
{
    const qint64 count = std::min(maxSize, m_samples.size() - m_offset);
    // At the end it returns 0 bytes rather than -1.
    if (count <= 0)
        return 0;
    std::memcpy(data, m_samples.constData() + m_offset, static_cast<size_t>(count));
    const bool first = m_offset == 0;
    m_offset += count;
    if (first)
        Q_EMIT firstRead();
    return count;
}

qint64 PcmSource::writeData(const char *, qint64)
{
    // Every write is refused.
    return -1;
}

} // namespace speech
