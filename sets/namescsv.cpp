/*
 * Turns the bytes of a names table into a NamesTable keyed by file name. A leading byte-order mark
 * is dropped, the text must decode as UTF-8, and splitRecords cuts it into records of fields, each
 * with the line it starts on. The first record decides which column holds what. Each later record
 * becomes a Row unless it has too many fields, names no file or repeats one; every such case, and
 * each unknown header title, goes into problems instead of stopping the read. A decoding or
 * quoting error, or a header with no "file" column, gives an empty table with a single problem.
 */
#include "sets/namescsv.h"

#include <QStringDecoder>

namespace sets {

namespace {

// One record's fields in order, with the line its first character is on, so messages stay right
// even when a quoted field spans several lines.
struct Record {
    QStringList fields;
    int line = 0;
};

// RFC 4180, accepting what spreadsheets write besides: LF or CRLF line ends,
// a last line without one. A quote left open is an error for the rest.
QList<Record> splitRecords(const QString &text, QString *error)
{
    QList<Record> records;
    Record record;
    QString field;
    int line = 1;
    record.line = line;
    bool quoted = false;
    bool afterQuote = false; // the field's closing quote has been read
    bool any = false;        // something of this record was read
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside a quoted field stands for one quote: "a""b" gives a"b.
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++i;
                } else {
                    quoted = false;
                    afterQuote = true;
                }
            } else {
                // Lines are still counted inside quotes so that later records report the right
                // line, while this record keeps its starting line.
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char(',')) {
            record.fields << field;
            field.clear();
            afterQuote = false;
            any = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CRLF counts as one line end, not two.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            // A line with nothing on it adds no record, but "" alone on a line does: its closing
            // quote sets afterQuote, giving one empty field.
            if (any || !field.isEmpty() || afterQuote) {
                record.fields << field;
                records << record;
            }
            record = Record();
            field.clear();
            afterQuote = false;
            any = false;
            record.line = ++line;
        } else if (c == QLatin1Char('"') && field.isEmpty() && !afterQuote) {
            quoted = true;
            any = true;
        } else if (afterQuote) {
            *error = QStringLiteral("line %1: text after a closing quote").arg(line);
            return records;
        } else {
            field += c;
            any = true;
        }
    }
    // An unclosed quote is reported at the line its record began on, not at the end of the text.
    if (quoted) {
        *error = QStringLiteral("line %1: a quote is not closed").arg(record.line);
        return records;
    }
    // A last line without a line end still counts as a record.
    if (any || !field.isEmpty() || afterQuote) {
        record.fields << field;
        records << record;
    }
    return records;
}

// A name as the parent wrote it: only blanks tidied and NFC; '_' and '-'
// stay, unlike in a file name.
QString tidyName(const QString &text)
{
    // simplified turns each run of blanks into one space and trims both ends.
    return text.normalized(QString::NormalizationForm_C).simplified();
}

// Each header title's place; Unused marks unknown or repeated titles, whose fields are read but
// dropped.
enum Column { File, EnglishColumn, ItalianColumn, RiverPlateColumn, Unused };

} // namespace

NamesTable parseNamesCsv(const QByteArray &bytes)
{
    NamesTable table;
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3); // what spreadsheets put before UTF-8
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);
    if (decoder.hasError()) {
        table.problems << QStringLiteral("not UTF-8 text; no names were taken from it");
        return table;
    }
    QString error;
    const QList<Record> records = splitRecords(text, &error);
    if (!error.isEmpty()) {
        table.problems << error + QStringLiteral("; no names were taken from it");
        return table;
    }
    // Empty text gives an empty table with no problems.
    if (records.isEmpty())
        return table;

    const Record &header = records.first();
    QList<Column> columns;
    bool hasFile = false;
    // Titles are matched after tidying blanks and ignoring case, so " english " counts as English.
    for (const QString &title : header.fields) {
        const QString t = title.simplified();
        Column column = Unused;
        if (t.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
            column = File;
        else if (t.compare(QLatin1String("English"), Qt::CaseInsensitive) == 0)
            column = EnglishColumn;
        else if (t.compare(QLatin1String("Italian"), Qt::CaseInsensitive) == 0)
            column = ItalianColumn;
        else if (t.compare(QLatin1String("River Plate Spanish"), Qt::CaseInsensitive) == 0)
            column = RiverPlateColumn;
        else
            table.problems << QStringLiteral("column \"%1\" is not one of file, English, Italian, River Plate Spanish")
                                  .arg(t);
        if (column != Unused && columns.contains(column)) {
            table.problems << QStringLiteral("column \"%1\" is there twice; the first one counts").arg(t);
            column = Unused;
        }
        hasFile = hasFile || column == File;
        columns << column;
    }
    if (!hasFile) {
        // Without a file column the messages about the other titles are dropped, and only this one
        // remains.
        table.problems.clear();
        table.problems << QStringLiteral(
            "the first line must name the columns: file,English,Italian,River Plate Spanish; "
            "no names were taken from it");
        return table;
    }

    for (qsizetype r = 1; r < records.size(); ++r) {
        const Record &record = records.at(r);
        // Fewer fields than columns are accepted, and the missing columns leave their names empty;
        // only extra fields drop the row.
        if (record.fields.size() > columns.size()) {
            table.problems << QStringLiteral("line %1: more fields than the first line has columns; left out")
                                  .arg(record.line);
            continue;
        }
        NamesTable::Row row;
        row.line = record.line;
        QString file;
        bool tooLong = false;
        for (qsizetype f = 0; f < record.fields.size(); ++f) {
            // The file field is only put in NFC, with its blanks kept, so it is matched as
            // written; names go through tidyName.
            const QString value = columns.at(f) == File ? record.fields.at(f).normalized(QString::NormalizationForm_C)
                                                        : tidyName(record.fields.at(f));
            // An over-long name leaves that language empty; the rest of the row is still taken,
            // and the row gets one message however many of its names were too long.
            if (columns.at(f) != File && value.size() > MaxNameLength) {
                tooLong = true;
                continue;
            }
            switch (columns.at(f)) {
            case File: file = value; break;
            case EnglishColumn: row.names.english = value; break;
            case ItalianColumn: row.names.italian = value; break;
            case RiverPlateColumn: row.names.riverPlate = value; break;
            case Unused: break;
            }
        }
        if (tooLong)
            table.problems << QStringLiteral("line %1: a name is longer than %2 characters; the file's name is used "
                                             "instead")
                                  .arg(record.line)
                                  .arg(MaxNameLength);
        if (file.isEmpty()) {
            // A row whose only field is blank, such as a line of spaces, is skipped without a
            // message; any other row with no file is reported.
            if (!(record.fields.size() == 1 && record.fields.first().trimmed().isEmpty()))
                table.problems << QStringLiteral("line %1: no file named; left out").arg(record.line);
            continue;
        }
        // The first row for a file wins; each later one is reported with the earlier one's line.
        if (table.rows.contains(file)) {
            table.problems << QStringLiteral("line %1: %2 is named on line %3 already; left out")
                                  .arg(record.line)
                                  .arg(file)
                                  .arg(table.rows.value(file).line);
            continue;
        }
        table.rows.insert(file, row);
    }
    return table;
}

} // namespace sets
