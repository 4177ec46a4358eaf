#include "speech/audiooutput.h"

#include <QMediaDevices>

#include <mutex>

namespace speech {

namespace {

QtMessageHandler previousHandler = nullptr;

void withoutEngineNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("PulseAudioService:")))
        return; // the caller says once what a missing server means for the player
    previousHandler(type, context, message);
}

// The speech and the recording thread may both be first.
void startEngine()
{
    static std::once_flag started;
    std::call_once(started, [] {
        previousHandler = qInstallMessageHandler(withoutEngineNotes);
        QMediaDevices::defaultAudioOutput();
        qInstallMessageHandler(previousHandler);
    });
}

} // namespace

QAudioDevice defaultAudioOutput()
{
    startEngine();
    return QMediaDevices::defaultAudioOutput();
}

QAudioDevice defaultAudioInput()
{
    startEngine();
    return QMediaDevices::defaultAudioInput();
}

} // namespace speech
