#pragma once

#include <QString>

namespace classroom {

// The longest texts the class server keeps, in characters; the schema's
// checks hold the same numbers.
constexpr int NameLimit = 60;  // a class, a pupil, an animal's name
constexpr int ShortLimit = 40; // a language, the way of answering, a score
constexpr int IdLimit = 100;   // a picture set's or an entry's id

// The text as the server accepts it: composed (NFC), without control or
// invisible formatting characters, blanks trimmed and never doubled, at
// most `limit` characters. Two names that look the same then are the same.
QString cleanText(const QString &text, int limit);

} // namespace classroom
