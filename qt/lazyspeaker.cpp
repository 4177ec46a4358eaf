/*
 * Stands in for a speech module loaded at run time. The first say, play or playRecording tries
 * each module path in order and resolves the strawmill_make_speaker factory. The Speaker that
 * factory makes is kept, and every later call goes to it or does nothing. m_tried limits loading
 * to one attempt, so a failure gives one warning and silence after.
 */
#include "qt/lazyspeaker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace ui::qt {

namespace {

using MakeSpeaker = Speaker *(*)();

const QString ModuleName = QStringLiteral(STRAWMILL_SPEECH_MODULE_NAME);

} // namespace

LazySpeaker::LazySpeaker(QStringList modules)
    : m_modules(std::move(modules))
{
}

// The module stays loaded: its speech thread and espeak-ng live until the
// process ends.
LazySpeaker::~LazySpeaker() = default;

QStringList LazySpeaker::defaultModules()
{
    const QDir program(QCoreApplication::applicationDirPath());
    // Two candidates, first the program's own folder, then the module folder relative to it;
    // cleanPath folds any ".." in that part.
    return {program.filePath(ModuleName),
            QDir::cleanPath(program.filePath(QStringLiteral(STRAWMILL_SPEECH_MODULE_DIR "/") + ModuleName))};
}

Speaker *LazySpeaker::loaded()
{
    // After the first attempt the result, or null, is returned as it is.
    if (m_tried)
        return m_speaker.get();
    m_tried = true;
    QStringList errors;
    for (const QString &path : std::as_const(m_modules)) {
        if (!QFileInfo::exists(path))
            continue;
        // QLibrary's destructor does not unload the library, so the speaker's code stays loaded
        // after this object goes.
        QLibrary module(path);
        const auto make = reinterpret_cast<MakeSpeaker>(module.resolve("strawmill_make_speaker"));
        if (make) {
            m_speaker.reset(make());
            return m_speaker.get();
        }
        // A file that exists but will not load or lacks the factory adds its error and the next
        // path is tried.
        errors << module.errorString();
    }
    // No file existed at any path, so the warning names the module instead.
    if (errors.isEmpty())
        errors << QStringLiteral("%1 not found").arg(ModuleName);
    qWarning().noquote() << QStringLiteral("strawmill: %1; names are not spoken").arg(errors.join(QStringLiteral("; ")));
    return nullptr;
}

void LazySpeaker::say(const QString &text, Voice voice, const QString &recording)
{
    if (Speaker *speaker = loaded())
        speaker->say(text, voice, recording);
}

void LazySpeaker::play(Sound sound, const QString &text, Voice voice, const QString &recording)
{
    if (Speaker *speaker = loaded())
        speaker->play(sound, text, voice, recording);
}

void LazySpeaker::playRecording(const QByteArray &wav)
{
    if (Speaker *speaker = loaded())
        speaker->playRecording(wav);
}

void LazySpeaker::stop()
{
    // Nothing can be playing before the first word.
    if (m_speaker)
        m_speaker->stop();
}

} // namespace ui::qt
