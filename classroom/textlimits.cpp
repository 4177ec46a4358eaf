/*
 * Cleans text into the form the class server's checks accept. Whitespace of any kind becomes a
 * plain space. Control, format, surrogate, private-use and unassigned code points are dropped,
 * along with a fixed set of blank-looking ones. The rest is then composed, its blanks collapsed,
 * and cut to the limit.
 */
#include "classroom/textlimits.h"

#include <QList>

namespace classroom {

namespace {

// Letters and marks that show nothing, and the schema's check refuses with
// the control and formatting characters (strawmill.is_plain_text).
bool invisible(char32_t c)
{
    return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F)
        || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFFA0;
}

} // namespace

QString cleanText(const QString &text, int limit)
{
    QString kept;
    kept.reserve(text.size());
    // Works on whole code points, so a character outside the basic plane is kept or dropped as one
    // unit, never split into a lone surrogate.
    const QList<uint> codes = text.toUcs4();
    for (const char32_t c : codes) {
        if (QChar::isSpace(c)) {
            kept += QLatin1Char(' ');
            continue;
        }
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
            continue;
        default:
            break;
        }
        if (!invisible(c))
            kept += QString::fromUcs4(&c, 1);
    }
    QString clean = kept.normalized(QString::NormalizationForm_C).simplified();
    // The cut can open a surrogate pair: with limit 40, if the 40th character starts a pair, only
    // 39 are kept. The loop repeats until the normalized, trimmed result fits.
    while (clean.size() > limit) {
        qsizetype end = limit;
        if (clean.at(end - 1).isHighSurrogate())
            --end;
        clean = clean.left(end).normalized(QString::NormalizationForm_C).trimmed();
    }
    return clean;
}

} // namespace classroom
