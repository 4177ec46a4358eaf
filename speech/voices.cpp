#include "speech/voices.h"

namespace speech {

namespace {

const QString English = QStringLiteral("en-us");

} // namespace

QStringList voiceCandidates(ui::Voice voice, const QLocale &system)
{
    switch (voice) {
    case ui::Voice::Italian:
        return {QStringLiteral("it")};
    case ui::Voice::RiverPlate:
        // No River Plate accent in espeak-ng; Latin American Spanish is the nearest.
        return {QStringLiteral("es-419"), QStringLiteral("es")};
    case ui::Voice::English:
        return {English};
    case ui::Voice::Extra:
        break;
    }
    // An Extra list is most likely in the desktop's language. The country
    // comes first, as it picks Brazilian over European Portuguese; espeak-ng
    // names other voices by the language alone ("de").
    QStringList candidates;
    if (system.language() != QLocale::C) {
        candidates << system.name().replace(QLatin1Char('_'), QLatin1Char('-')).toLower()
                   << system.bcp47Name().toLower() << QLocale::languageToCode(system.language()).toLower();
    }
    candidates << English;
    candidates.removeDuplicates();
    return candidates;
}

QString pickVoice(const QStringList &candidates, const QStringList &available)
{
    for (const QString &candidate : candidates) {
        if (available.contains(candidate, Qt::CaseInsensitive))
            return candidate;
    }
    return {};
}

} // namespace speech
