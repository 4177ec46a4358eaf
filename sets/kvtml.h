#pragma once
// KDE's vocabulary format (KVTML 2, as Parley and KWordQuiz read and write
// it), limited to what a picture set needs: one entry per picture, one
// translation per language, a picture and a spoken name per translation.
//
// Reading trusts nothing in the document: every picture and sound address
// must stay inside the document's own folder, and a document that declares
// entities is refused rather than expanded.

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

namespace sets::kvtml {

// English, Italian, River Plate Spanish: the order of sets::Language.
inline constexpr int LanguageCount = 3;

struct Item {
    std::array<QString, LanguageCount> texts; // empty where the document gives none
    QString firstText;                        // the first translation's text, whatever its language
    QString image;                            // relative to the document's folder, '/'-separated; may be empty
    std::array<QString, LanguageCount> sounds; // the same form; empty where there is none
};

struct Document {
    QString title;
    QString author;
    QString licence;
    QList<Item> items;
};

// The document as UTF-8 XML; addresses become relative "file:" addresses.
QByteArray write(const Document &document);

struct ReadResult {
    Document document;
    QString error; // why the whole document was refused; empty when read
};

inline constexpr qsizetype MaxDocumentBytes = 16 * 1024 * 1024;
inline constexpr int MaxItems = 5000;

ReadResult read(const QByteArray &bytes);

// An <image> or <sound> address made a path relative to the document's
// folder ("images/cow.jpg"), or empty when it is absolute, another scheme's,
// or leads outside that folder.
QString relativePath(const QString &address);

} // namespace sets::kvtml
