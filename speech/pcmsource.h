#pragma once

#include <QByteArray>
#include <QIODevice>

namespace speech {

// Rendered samples for an audio sink to pull; tells when the sink takes the
// first of them.
class PcmSource : public QIODevice {
    Q_OBJECT
public:
    PcmSource(QByteArray samples, QObject *parent);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

Q_SIGNALS:
    void firstRead();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    QByteArray m_samples;
    qint64 m_offset = 0;
};

} // namespace speech
