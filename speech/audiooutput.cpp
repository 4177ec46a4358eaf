#include "speech/audiooutput.h"

#include <QMediaDevices>

namespace speech {

namespace {

QtMessageHandler previousHandler = nullptr;

// What Qt's PulseAudio engine and output say about a server that is missing,
// stalled or gone, from the audio thread or from PulseAudio's own.
bool isEngineNote(const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrncmp(context.category, "qt.multimedia", 13) == 0)
        return true;
    return message.startsWith(QLatin1String("PulseAudioService:")) || message.contains(QLatin1String("Stream error:"))
        || message.contains(QLatin1String("Failed to get server information"))
        || message.contains(QLatin1String("Failed to get sink information"));
}

void withoutEngineNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (isEngineNote(context, message))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

// For the whole run: the engine tries again on its own every few seconds
// once its server is lost, and says so each time.
void filterEngineNotes()
{
    static const bool filtered = [] {
        previousHandler = qInstallMessageHandler(withoutEngineNotes);
        return true;
    }();
    Q_UNUSED(filtered);
}

} // namespace

QAudioDevice defaultAudioOutput()
{
    filterEngineNotes();
    return QMediaDevices::defaultAudioOutput();
}

QAudioDevice defaultAudioInput()
{
    filterEngineNotes();
    return QMediaDevices::defaultAudioInput();
}

} // namespace speech
