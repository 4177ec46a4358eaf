#include "sets/kvtml.h"

#include <QHash>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace sets::kvtml {

namespace {

struct Language {
    const char *name;
    const char *locale;
};
// River Plate Spanish as KDE writes a regional locale.
constexpr std::array<Language, LanguageCount> Languages{{
    {"English", "en"},
    {"Italian", "it"},
    {"River Plate Spanish", "es_AR"},
}};

// XML 1.0 cannot carry most control characters, not even escaped: a name
// made from an odd file name loses them rather than spoiling the document.
QString xmlSafe(const QString &text)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 || u == 0x09 || u == 0x0a || u == 0x0d)
            if (u != 0xfffe && u != 0xffff)
                safe.append(c);
    }
    return safe;
}

QString fileAddress(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

void writeText(QXmlStreamWriter &xml, const QString &element, const QString &text)
{
    xml.writeTextElement(element, xmlSafe(text));
}

// Which of our languages an identifier is, from its locale first (KDE's
// "en", "it_IT", "es-AR"), then from its name; -1 for any other.
int languageOf(const QString &locale, const QString &name)
{
    const QString code = locale.trimmed().toLower().replace(QLatin1Char('-'), QLatin1Char('_')).section(QLatin1Char('_'), 0, 0);
    if (code == QLatin1String("en"))
        return 0;
    if (code == QLatin1String("it"))
        return 1;
    if (code == QLatin1String("es"))
        return 2;
    for (int language = 0; language < LanguageCount; ++language)
        if (name.trimmed().compare(QLatin1String(Languages[language].name), Qt::CaseInsensitive) == 0)
            return language;
    return -1;
}

struct Translation {
    QString text;
    QString image; // as written in the document
    QString sound;
};

struct RawEntry {
    QList<std::pair<int, Translation>> translations; // by identifier id, in document order
};

class Reader {
public:
    explicit Reader(const QByteArray &bytes) : m_xml(bytes)
    {
        // Refused before any would be used; no room for one meanwhile.
        m_xml.setEntityExpansionLimit(0);
    }

    ReadResult run();

private:
    bool next();
    void readInformation(Document &document);
    void readIdentifiers();
    void readEntries();
    Translation readTranslation();
    QString text();
    void skip();
    void refuse(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = why;
    }
    bool failed() const { return !m_error.isEmpty() || m_xml.hasError(); }

    QXmlStreamReader m_xml;
    QString m_error;
    QHash<int, int> m_languageOfIdentifier;
    QList<RawEntry> m_entries;
};

// Every token passes here, so that nothing in the document, however deep,
// gets to expand an entity.
bool Reader::next()
{
    if (failed() || m_xml.atEnd())
        return false;
    switch (m_xml.readNext()) {
    case QXmlStreamReader::DTD:
        if (!m_xml.entityDeclarations().isEmpty() || m_xml.text().contains(QLatin1String("<!ENTITY")))
            refuse(QStringLiteral("declares entities, which this program does not read"));
        break;
    case QXmlStreamReader::EntityReference:
        refuse(QStringLiteral("uses an entity, which this program does not read"));
        break;
    case QXmlStreamReader::Invalid:
    case QXmlStreamReader::EndDocument:
        return false;
    default:
        return true;
    }
    return !failed();
}

// The text of an element that holds only text.
QString Reader::text()
{
    QString collected;
    while (next()) {
        if (m_xml.isCharacters())
            collected += m_xml.text();
        else if (m_xml.isStartElement())
            refuse(QStringLiteral("holds an element inside <%1>, where only text belongs").arg(m_xml.name()));
        else if (m_xml.isEndElement())
            break;
    }
    return collected;
}

// Past the end of the element just started, through next() like the rest.
void Reader::skip()
{
    int depth = 1;
    while (depth > 0 && next()) {
        if (m_xml.isStartElement())
            ++depth;
        else if (m_xml.isEndElement())
            --depth;
    }
}

void Reader::readInformation(Document &document)
{
    while (next() && !m_xml.isEndElement()) {
        if (!m_xml.isStartElement())
            continue;
        if (m_xml.name() == QLatin1String("title"))
            document.title = text().trimmed();
        else if (m_xml.name() == QLatin1String("author"))
            document.author = text().trimmed();
        else if (m_xml.name() == QLatin1String("license"))
            document.licence = text().trimmed();
        else
            skip();
    }
}

void Reader::readIdentifiers()
{
    while (next() && !m_xml.isEndElement()) {
        if (!m_xml.isStartElement())
            continue;
        if (m_xml.name() != QLatin1String("identifier")) {
            skip();
            continue;
        }
        bool numeric = false;
        const int id = m_xml.attributes().value(QLatin1String("id")).toInt(&numeric);
        QString name, locale;
        while (next() && !m_xml.isEndElement()) {
            if (!m_xml.isStartElement())
                continue;
            if (m_xml.name() == QLatin1String("name"))
                name = text();
            else if (m_xml.name() == QLatin1String("locale"))
                locale = text();
            else
                skip();
        }
        const int language = languageOf(locale, name);
        // The first identifier of a language is the one read, as Parley
        // shows the first of two alike.
        if (numeric && language >= 0 && !m_languageOfIdentifier.values().contains(language))
            m_languageOfIdentifier.insert(id, language);
    }
}

Translation Reader::readTranslation()
{
    Translation translation;
    while (next() && !m_xml.isEndElement()) {
        if (!m_xml.isStartElement())
            continue;
        if (m_xml.name() == QLatin1String("text"))
            translation.text = text();
        else if (m_xml.name() == QLatin1String("image"))
            translation.image = text().trimmed();
        else if (m_xml.name() == QLatin1String("sound"))
            translation.sound = text().trimmed();
        else
            skip();
    }
    return translation;
}

void Reader::readEntries()
{
    while (next() && !m_xml.isEndElement()) {
        if (!m_xml.isStartElement())
            continue;
        if (m_xml.name() != QLatin1String("entry")) {
            skip();
            continue;
        }
        if (m_entries.size() == MaxItems) {
            refuse(QStringLiteral("holds more than %1 entries").arg(MaxItems));
            return;
        }
        RawEntry entry;
        while (next() && !m_xml.isEndElement()) {
            if (!m_xml.isStartElement())
                continue;
            if (m_xml.name() != QLatin1String("translation")) {
                skip();
                continue;
            }
            bool numeric = false;
            const int id = m_xml.attributes().value(QLatin1String("id")).toInt(&numeric);
            Translation translation = readTranslation();
            if (numeric)
                entry.translations.append({id, translation});
        }
        m_entries.append(entry);
    }
}

ReadResult Reader::run()
{
    ReadResult result;
    Document &document = result.document;
    bool root = false;
    while (next()) {
        if (!m_xml.isStartElement())
            continue;
        if (!root) {
            root = true;
            if (m_xml.name() != QLatin1String("kvtml")) {
                refuse(QStringLiteral("is not a KDE vocabulary file"));
                break;
            }
            if (!m_xml.attributes().value(QLatin1String("version")).startsWith(QLatin1Char('2'))) {
                refuse(QStringLiteral("is an older vocabulary format that this program does not read"));
                break;
            }
            continue;
        }
        if (m_xml.name() == QLatin1String("information"))
            readInformation(document);
        else if (m_xml.name() == QLatin1String("identifiers"))
            readIdentifiers();
        else if (m_xml.name() == QLatin1String("entries"))
            readEntries();
        else
            skip();
    }
    if (m_error.isEmpty() && m_xml.hasError())
        m_error = QStringLiteral("is not well-formed XML (line %1: %2)").arg(m_xml.lineNumber()).arg(m_xml.errorString());
    if (m_error.isEmpty() && !root)
        m_error = QStringLiteral("is not a KDE vocabulary file");
    if (!m_error.isEmpty()) {
        result.document = {};
        result.error = m_error;
        return result;
    }

    // An address is checked whether or not its language is one of ours: a
    // document that points outside its folder is not one to trust at all.
    const auto checked = [&result](const QString &address) {
        if (address.isEmpty())
            return QString();
        const QString path = relativePath(address);
        if (path.isEmpty() && result.error.isEmpty())
            result.error = QStringLiteral("names a file outside its own folder (%1)").arg(address.left(120));
        return path;
    };
    for (const RawEntry &raw : std::as_const(m_entries)) {
        Item item;
        for (const auto &[id, translation] : raw.translations) {
            const QString image = checked(translation.image);
            const QString sound = checked(translation.sound);
            if (item.firstText.isEmpty())
                item.firstText = translation.text;
            if (item.image.isEmpty())
                item.image = image;
            const int language = m_languageOfIdentifier.value(id, -1);
            if (language < 0)
                continue;
            item.texts[language] = translation.text;
            item.sounds[language] = sound;
        }
        document.items.append(item);
    }
    if (!result.error.isEmpty())
        result.document = {};
    return result;
}

} // namespace

QString relativePath(const QString &address)
{
    const QString trimmed = address.trimmed();
    QString path;
    if (trimmed.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(trimmed, QUrl::StrictMode);
        if (!url.isValid() || !url.host().isEmpty() || url.hasQuery() || url.hasFragment())
            return {};
        path = url.path(QUrl::FullyDecoded);
    } else {
        // KDE's older writer left out the scheme, not the encoding
        path = QUrl::fromPercentEncoding(trimmed.toUtf8());
    }
    // A colon is another scheme or a drive letter; a backslash a Windows
    // path that may climb out; a control character no file of ours.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char(':'))
        || path.contains(QLatin1Char('\\')))
        return {};
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return {};
    QStringList parts;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (parts.isEmpty())
                return {};
            parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return parts.join(QLatin1Char('/'));
}

ReadResult read(const QByteArray &bytes)
{
    if (bytes.size() > MaxDocumentBytes)
        return {{}, QStringLiteral("is larger than %1 MB").arg(MaxDocumentBytes / (1024 * 1024))};
    return Reader(bytes).run();
}

QByteArray write(const Document &document)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE kvtml PUBLIC \"kvtml2.dtd\" \"http://edu.kde.org/kvtml/kvtml2.dtd\">"));
    xml.writeStartElement(QStringLiteral("kvtml"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));

    xml.writeStartElement(QStringLiteral("information"));
    writeText(xml, QStringLiteral("generator"), QStringLiteral("Strawmill"));
    writeText(xml, QStringLiteral("title"), document.title);
    if (!document.author.isEmpty())
        writeText(xml, QStringLiteral("author"), document.author);
    if (!document.licence.isEmpty())
        writeText(xml, QStringLiteral("license"), document.licence);
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("identifiers"));
    for (int language = 0; language < LanguageCount; ++language) {
        xml.writeStartElement(QStringLiteral("identifier"));
        xml.writeAttribute(QStringLiteral("id"), QString::number(language));
        writeText(xml, QStringLiteral("name"), QLatin1String(Languages[language].name));
        writeText(xml, QStringLiteral("locale"), QLatin1String(Languages[language].locale));
        xml.writeEndElement();
    }
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("entries"));
    for (qsizetype i = 0; i < document.items.size(); ++i) {
        const Item &item = document.items[i];
        xml.writeStartElement(QStringLiteral("entry"));
        xml.writeAttribute(QStringLiteral("id"), QString::number(i));
        for (int language = 0; language < LanguageCount; ++language) {
            xml.writeStartElement(QStringLiteral("translation"));
            xml.writeAttribute(QStringLiteral("id"), QString::number(language));
            writeText(xml, QStringLiteral("text"), item.texts[language]);
            // Each translation has its own picture in KDE's format: Parley
            // shows the one of the language it asks in.
            if (!item.image.isEmpty())
                writeText(xml, QStringLiteral("image"), fileAddress(item.image));
            if (!item.sounds[language].isEmpty())
                writeText(xml, QStringLiteral("sound"), fileAddress(item.sounds[language]));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();

    // Parley lists the entries of a lesson: the whole set is one.
    xml.writeStartElement(QStringLiteral("lessons"));
    xml.writeStartElement(QStringLiteral("container"));
    writeText(xml, QStringLiteral("name"), document.title);
    for (qsizetype i = 0; i < document.items.size(); ++i) {
        xml.writeEmptyElement(QStringLiteral("entry"));
        xml.writeAttribute(QStringLiteral("id"), QString::number(i));
    }
    xml.writeEndElement();
    xml.writeEndElement();

    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

} // namespace sets::kvtml
