#include "speech/audiooutput.h"

#include <QMediaDevices>

namespace speech {

namespace {

QtMessageHandler previousHandler = nullptr;

void withoutEngineNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("PulseAudioService:")))
        return; // the caller says once what a missing server means for the player
    previousHandler(type, context, message);
}

} // namespace

QAudioDevice defaultAudioOutput()
{
    static bool engineStarted = false;
    if (engineStarted)
        return QMediaDevices::defaultAudioOutput();
    engineStarted = true;
    previousHandler = qInstallMessageHandler(withoutEngineNotes);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    qInstallMessageHandler(previousHandler);
    return device;
}

} // namespace speech
