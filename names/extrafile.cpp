#include "names/extrafile.h"

#include "names/windows1252.h"

#include <QStringDecoder>

namespace names {

namespace {

// Only the space counts as blank in this file; a tab is part of a name.
QStringView trimSpaces(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.sliced(begin, end - begin);
}

bool hasNonAscii(QByteArrayView bytes)
{
    for (const char byte : bytes) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            return true;
    }
    return false;
}

// A Windows-1252 file practically never forms valid UTF-8 once it holds an
// accented letter, so valid UTF-8 beyond ASCII is taken for UTF-8.
std::optional<QString> utf8BeyondAscii(QByteArrayView bytes)
{
    if (!hasNonAscii(bytes))
        return std::nullopt;
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString fileText(QByteArrayView bytes)
{
    static constexpr char Bom[] = "\xEF\xBB\xBF";
    if (bytes.startsWith(Bom))
        bytes = bytes.sliced(3);
    if (std::optional<QString> text = utf8BeyondAscii(bytes))
        return *text;
    return fromWindows1252(bytes);
}

// line: trimmed and not empty. The first field decides the check mark, the
// others make the name; runs of spaces leave empty fields, which drop out.
ui::ListEntry readNameLine(QStringView line)
{
    ui::ListEntry entry;
    const qsizetype space = line.indexOf(u' ');
    entry.checked = (space < 0 ? line : line.first(space)) == u"1";
    if (space < 0)
        return entry;
    for (const QStringView field : line.sliced(space + 1).tokenize(u' ', Qt::SkipEmptyParts)) {
        if (!entry.text.isEmpty())
            entry.text += u' ';
        entry.text += field;
    }
    return entry;
}

// A line break inside a name would split it into two entries on reading and
// move every later name to the wrong picture.
QString onOneLine(QStringView text)
{
    QString line = text.toString();
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return line;
}

} // namespace

QByteArray encodeExtraFile(const std::vector<ui::ListEntry> &entries)
{
    QString text;
    for (size_t i = 1; i < entries.size(); ++i) {
        text += entries[i].checked ? u'1' : u'0';
        text += u' ';
        text += trimSpaces(onOneLine(entries[i].text));
        text += u"\r\n";
    }
    // Reading decides the encoding from the bytes alone, so the 1252 form is
    // kept only when it cannot be mistaken for UTF-8.
    const std::optional<QByteArray> bytes = toWindows1252(text);
    if (bytes && !utf8BeyondAscii(*bytes))
        return *bytes;
    return text.toUtf8();
}

DecodedExtraFile decodeExtraFile(QByteArrayView bytes, const ExtraFileLimits &limits)
{
    DecodedExtraFile decoded;
    if (bytes.size() > limits.bytes) {
        decoded.tooLarge = true;
        return decoded;
    }
    const QString text = fileText(bytes);
    std::vector<ui::ListEntry> entries(1);
    // CR LF, a lone CR and a lone LF all end a line: other editors write them.
    // Blank lines count too, as an editor numbers them.
    int lineNumber = 1;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QStringView line = trimSpaces(QStringView(text).sliced(start, end - start));
        if (!line.isEmpty()) {
            entries.push_back(readNameLine(line));
            if (entries.back().text.size() > limits.nameLength) {
                decoded.longNameLine = lineNumber;
                return decoded;
            }
        }
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
        ++lineNumber;
    }
    decoded.entries = std::move(entries);
    return decoded;
}

} // namespace names
