/*
 * Takes the microphone from the first listed module that exists and exports the factory, trying
 * the paths in order; when none does, it logs each load error and returns null with a reason.
 */
#include "qt/voiceinputloader.h"

#include <QDebug>
#include <QFileInfo>
#include <QLibrary>

namespace ui::qt {

namespace {

using MakeVoiceInput = VoiceInput *(*)();

} // namespace

std::shared_ptr<VoiceInput> loadVoiceInput(const QStringList &modules, QString *why)
{
    QStringList errors;
    for (const QString &path : modules) {
        if (!QFileInfo::exists(path))
            continue;
        // The module stays loaded, as for the speaker: its thread lives on.
        QLibrary module(path);
        const auto make = reinterpret_cast<MakeVoiceInput>(module.resolve("strawmill_make_voice_input"));
        if (make)
            return std::shared_ptr<VoiceInput>(make());
        errors << module.errorString();
    }
    // Paths that do not exist add no error, so when none exists nothing is logged, yet why is
    // still set.
    if (!errors.isEmpty())
        qWarning().noquote() << QStringLiteral("strawmill: %1; nothing can be recorded").arg(errors.join(QStringLiteral("; ")));
    if (why)
        *why = QStringLiteral("The program's sound module is missing, so nothing can be recorded.");
    return nullptr;
}

} // namespace ui::qt
