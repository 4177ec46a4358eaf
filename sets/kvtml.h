#pragma once
// KDE's vocabulary format (KVTML 2, as Parley and KWordQuiz read and write
// it), limited to what a picture set needs: one entry per picture, one
// translation per language, a picture and a spoken name per translation.
//
// Reading trusts nothing in the document: an address that leads outside the
// document's own folder (or to another computer, or to no file) refuses the
// whole document, and a document that declares entities is refused rather
// than expanded. An absolute address is kept as it is: only the caller
// knows the folder it must lead into.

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
    QString image;                            // as Reference::path; may be empty
    std::array<QString, LanguageCount> sounds; // the same form; empty where there is none
};

// A picture's or sound's address as KDE's programs write it, made a path.
struct Reference {
    QString address; // as written, blanks around it left out
    QString path;    // '/'-separated; relative to the document's folder (no "..", no "."),
                     // or absolute (starting with '/', as written)
    QString refusal; // why the document is refused for it ("names a file outside its own folder (…)")
    bool isAbsolute() const { return path.startsWith(QLatin1Char('/')); }
};

// Reads an address: "file:" with a relative or absolute path, encoded or
// not (Parley writes "file:pictures/robin red.png"), "file:///…" and
// "file://localhost/…", or a plain path as KDE's older writer left it.
Reference reference(const QString &address);

struct Document {
    QString title;
    QString author;
    QString licence;
    QList<Item> items;
    // Every address the document names, in any language, read or not: a
    // document that points outside its folder is not one to trust at all.
    QList<Reference> references;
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

} // namespace sets::kvtml
