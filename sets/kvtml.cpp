#include "sets/kvtml.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cctype>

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

// Which of our languages a locale is (KDE's "en", "it_IT", "es-AR"); -1
// for any other.
int languageOfLocale(const QString &locale)
{
    const QString code =
        locale.trimmed().toLower().replace(QLatin1Char('-'), QLatin1Char('_')).section(QLatin1Char('_'), 0, 0);
    if (code == QLatin1String("en"))
        return 0;
    if (code == QLatin1String("it"))
        return 1;
    if (code == QLatin1String("es"))
        return 2;
    return -1;
}

// Which of our languages a column's name is, in English or in the
// language itself; -1 for any other.
int languageOfName(const QString &name)
{
    static const std::array<QStringList, LanguageCount> names = {
        QStringList{QStringLiteral("english"), QStringLiteral("inglese"), QString::fromUtf8("ingl\xc3\xa9s")},
        QStringList{QStringLiteral("italian"), QStringLiteral("italiano")},
        QStringList{QStringLiteral("spanish"), QStringLiteral("river plate spanish"), QString::fromUtf8("espa\xc3\xb1ol"),
                    QStringLiteral("castellano"), QStringLiteral("spagnolo")},
    };
    const QString folded = name.simplified().toCaseFolded();
    for (int language = 0; language < LanguageCount; ++language)
        if (names[size_t(language)].contains(folded))
            return language;
    return -1;
}

struct Identifier {
    int id = -1;
    QString name;
    QString locale;
};

// The language of each identifier. Its locale says it, unless the document's
// locales cannot be trusted: KWordQuiz writes "en" for every column, so a
// locale that two identifiers share, or one that disagrees with the
// column's name ("Spanish", "en"), gives way to the name.
QHash<int, int> languagesOf(const QList<Identifier> &identifiers)
{
    QHash<QString, int> localeCount;
    for (const Identifier &identifier : identifiers)
        ++localeCount[identifier.locale.trimmed().toLower().replace(QLatin1Char('-'), QLatin1Char('_'))];
    QHash<int, int> languages;
    QList<int> taken;
    for (const Identifier &identifier : identifiers) {
        const int byLocale = languageOfLocale(identifier.locale);
        const int byName = languageOfName(identifier.name);
        const bool repeated =
            localeCount.value(identifier.locale.trimmed().toLower().replace(QLatin1Char('-'), QLatin1Char('_'))) > 1;
        int language = byLocale;
        if (byName >= 0 && (repeated || byLocale < 0 || byName != byLocale))
            language = byName;
        // The first identifier of a language is the one read, as Parley
        // shows the first of two alike.
        if (language < 0 || taken.contains(language))
            continue;
        taken.append(language);
        languages.insert(identifier.id, language);
    }
    return languages;
}

struct Translation {
    QString text;
    QString image; // as written in the document
    QString sound;
};

struct RawEntry {
    QList<std::pair<int, Translation>> translations; // by identifier id, in document order
};

// The offset of the first byte that does not belong to UTF-8 text, or -1.
qsizetype firstBadUtf8(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const uchar c = data[i];
        int more = 0;
        char32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07;
        } else {
            return i;
        }
        if (i + more >= size)
            return i;
        for (int k = 1; k <= more; ++k) {
            if ((data[i + k] & 0xC0) != 0x80)
                return i;
            code = code << 6 | (data[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and what lies beyond Unicode.
        if ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF))
            || (code >= 0xD800 && code <= 0xDFFF))
            return i;
        i += more + 1;
    }
    return -1;
}

// "%20" made a blank; a '%' that starts no code stays as it is (Qt's own
// decoding takes any two characters after it).
QByteArray percentDecoded(const QByteArray &text)
{
    QByteArray decoded;
    decoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(uchar(text[i + 1]))
            && std::isxdigit(uchar(text[i + 2]))) {
            decoded += char(QByteArray(text.constData() + i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// Whether the document is UTF-8 by its own word: no declaration (XML's
// default) or one that says so.
bool declaredUtf8(const QByteArray &bytes)
{
    static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']*)"));
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(bytes.left(200)));
    return !match.hasMatch() || match.captured(1).compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0;
}

class Reader {
public:
    explicit Reader(const QByteArray &bytes) : m_bytes(bytes), m_xml(bytes)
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
    QString malformed() const;

    QByteArray m_bytes;
    QXmlStreamReader m_xml;
    QString m_error;
    QList<Identifier> m_identifiers;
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
        if (numeric)
            m_identifiers.append({id, name, locale});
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
                refuse(QStringLiteral("is in KDE's older vocabulary format (KVTML 1): open it in Parley or "
                                      "KWordQuiz, save it there and add it again"));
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
        m_error = malformed();
    if (m_error.isEmpty() && !root)
        m_error = QStringLiteral("is not a KDE vocabulary file");
    if (!m_error.isEmpty()) {
        result.document = {};
        result.error = m_error;
        return result;
    }

    // An address is checked whether or not its language is one of ours.
    const auto checked = [&result](const QString &address) {
        if (address.trimmed().isEmpty())
            return QString();
        const Reference found = reference(address);
        if (!found.refusal.isEmpty() && result.error.isEmpty())
            result.error = found.refusal;
        result.document.references.append(found);
        return found.path;
    };
    const QHash<int, int> languages = languagesOf(m_identifiers);
    for (const RawEntry &raw : std::as_const(m_entries)) {
        Item item;
        bool anything = false;
        for (const auto &[id, translation] : raw.translations) {
            const QString image = checked(translation.image);
            const QString sound = checked(translation.sound);
            anything = anything || !translation.text.trimmed().isEmpty() || !image.isEmpty() || !sound.isEmpty();
            if (item.firstText.isEmpty())
                item.firstText = translation.text;
            if (item.image.isEmpty())
                item.image = image;
            const int language = languages.value(id, -1);
            if (language < 0)
                continue;
            item.texts[language] = translation.text;
            item.sounds[language] = sound;
        }
        // KWordQuiz keeps the empty rows of its table: no words, no entries.
        if (anything)
            document.items.append(item);
    }
    if (!result.error.isEmpty()) {
        result.document = {};
    }
    return result;
}

// Where the XML reader stopped, and why. A byte that is not UTF-8 text is
// found by the reader only after it has decoded a whole block, so its
// own line number would point at the block's start: the line is counted
// here, to the byte.
QString Reader::malformed() const
{
    const qsizetype bad = firstBadUtf8(m_bytes);
    if (bad >= 0 && declaredUtf8(m_bytes))
        return QStringLiteral("is not well-formed XML (line %1: a byte that is not UTF-8 text)")
            .arg(m_bytes.left(bad).count('\n') + 1);
    return QStringLiteral("is not well-formed XML (line %1: %2)").arg(m_xml.lineNumber()).arg(m_xml.errorString());
}

} // namespace

Reference reference(const QString &address)
{
    Reference result;
    result.address = address.trimmed();
    const QString &text = result.address;
    const auto refused = [&result](const char *why) {
        result.path.clear();
        result.refusal = QString::fromLatin1(why).arg(result.address.left(120));
        return result;
    };
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch match = scheme.match(text);
    QString encoded;
    if (match.hasMatch() && match.captured(1).compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) {
        encoded = text.mid(match.capturedLength());
        if (encoded.startsWith(QLatin1String("//"))) {
            const qsizetype slash = encoded.indexOf(QLatin1Char('/'), 2);
            const QString host = encoded.mid(2, slash < 0 ? -1 : slash - 2);
            if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
                return refused("names a file on another computer (%1)");
            encoded = slash < 0 ? QString() : encoded.mid(slash);
        }
        // KDE's reader takes the address as a URL: what follows a '?' or
        // '#' is no part of the file's name (its writer encodes both).
        for (const QChar end : {QLatin1Char('?'), QLatin1Char('#')})
            if (const qsizetype at = encoded.indexOf(end); at >= 0)
                encoded.truncate(at);
    } else if (match.hasMatch() && match.capturedLength(1) == 1) {
        return refused("names a file on a Windows drive, which is not here (%1)");
    } else if (match.hasMatch()) {
        return refused("names something that is not a file beside it (%1)");
    } else {
        encoded = text; // KDE's older writer: a plain path
    }
    // Parley writes blanks and accents as they are, KDE's older writer and
    // this program encode them: "%20" is a blank either way, and a '%' that
    // starts no code stays itself.
    const QString path = QString::fromUtf8(percentDecoded(encoded.toUtf8()));
    static const QRegularExpression drive(QStringLiteral("^/?[A-Za-z]:"));
    if (path.contains(QLatin1Char('\\')) || drive.match(path).hasMatch())
        return refused("names a file on a Windows drive, which is not here (%1)");
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return refused("names a file with control characters in its name (%1)");
    if (path.startsWith(QLatin1Char('/'))) {
        result.path = path;
        return result;
    }
    QStringList parts;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (parts.isEmpty())
                return refused("names a file outside its own folder (%1)");
            parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    if (parts.isEmpty())
        return refused("names no file (%1)");
    result.path = parts.join(QLatin1Char('/'));
    return result;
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

    // No lesson: KDE's reader lists a lesson's entries only as <entry>
    // elements, which KDE's own DTD does not allow in a lesson, and puts the
    // entries of no lesson into a lesson of its own that is marked for
    // practice. A lesson of ours without "inpractice" left Parley's
    // practice empty.

    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

} // namespace sets::kvtml
