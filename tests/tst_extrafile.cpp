// The Extra names file: its bytes, and saving and loading it as the Extra language.
#include "support/fakes.h"

#include "game/namecommands.h"
#include "game/showing.h"
#include "names/extrafile.h"

#include <QTemporaryDir>
#include <QTest>

using namespace testing;
using ui::MenuId;

namespace {

// "[x] Bull" for a checked entry named Bull, "[ ] " for an unchecked one without a name.
QStringList described(const std::vector<ui::ListEntry> &entries, size_t from = 0)
{
    // Starting at index from lets callers skip the blank entry at index 0. If from is at or past
    // the end, the result is an empty list.
    QStringList lines;
    for (size_t i = from; i < entries.size(); ++i)
        lines.append((entries[i].checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + entries[i].text);
    return lines;
}

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// Some tests feed bytes straight to names::decodeExtraFile or names::encodeExtraFile. The rest
// drive the window through a Rig whose Extra file lies in a fresh QTemporaryDir, so no two tests
// share a file.
class ExtraFileTest : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs raw file bytes with the entries expected after the leading blank entry. The
    // first space-separated word of a line is the flag, and an entry is checked only when that
    // word is exactly "1". So "01" and "-1" give unchecked entries, and in "Big Bull" the flag is
    // "Big", which leaves only "Bull" as the name.
    void readerTakesFlagAndNameFromEachLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("as saved") << QByteArray("1 Bull\r\n0 Cow\r\n") << QStringList{"[x] Bull", "[ ] Cow"};
        QTest::newRow("two spaces after the flag") << QByteArray("1  Bull\r\n") << QStringList{"[x] Bull"};
        QTest::newRow("inner run becomes one space") << QByteArray("1 Big   Bull\r\n") << QStringList{"[x] Big Bull"};
        QTest::newRow("spaces around the line") << QByteArray("   1 Bull   \r\n") << QStringList{"[x] Bull"};
        // With a single word the whole line is the flag, so the name is empty, and because "Bull"
        // is not "1" the entry is unchecked.
        QTest::newRow("lone word is taken for the flag") << QByteArray("Bull\r\n") << QStringList{"[ ] "};
        QTest::newRow("two words lose the first") << QByteArray("Big Bull\r\n") << QStringList{"[ ] Bull"};
        QTest::newRow("flag alone") << QByteArray("1\r\n") << QStringList{"[x] "};
        QTest::newRow("blank lines are skipped")
            << QByteArray("\r\n1 Bull\r\n   \r\n\r\n0 Cow\r\n\r\n") << QStringList{"[x] Bull", "[ ] Cow"};
        // Only spaces split words, so "1\tBull" is one word. It is taken as the flag, which is not
        // "1", and the name stays empty.
        QTest::newRow("tab does not separate") << QByteArray("1\tBull\r\n") << QStringList{"[ ] "};
        // Only spaces are trimmed from the ends. The line ends in a tab, so the space before that
        // tab stays in the name too.
        QTest::newRow("tab stays in the name") << QByteArray("1 Big\tBull \t\r\n") << QStringList{"[x] Big\tBull \t"};
        // The flag here is "\t1", not "1", so the entry is unchecked while the name is still read.
        QTest::newRow("tab before the flag") << QByteArray("\t1 Bull\r\n") << QStringList{"[ ] Bull"};
        QTest::newRow("tab after the flag") << QByteArray("1\t Bull\r\n") << QStringList{"[ ] Bull"};
        QTest::newRow("flag 0") << QByteArray("0 Bull") << QStringList{"[ ] Bull"};
        QTest::newRow("flag 01") << QByteArray("01 Bull") << QStringList{"[ ] Bull"};
        QTest::newRow("flag -1") << QByteArray("-1 Bull") << QStringList{"[ ] Bull"};
        QTest::newRow("LF ends lines") << QByteArray("1 Bull\n0 Cow\n") << QStringList{"[x] Bull", "[ ] Cow"};
        QTest::newRow("CR ends lines") << QByteArray("1 Bull\r0 Cow\r") << QStringList{"[x] Bull", "[ ] Cow"};
        QTest::newRow("mixed ends, none at the end")
            << QByteArray("1 Bull\r\n0 Cow\n1 Duck\r0 Egg") << QStringList{"[x] Bull", "[ ] Cow", "[x] Duck", "[ ] Egg"};
        // LF followed by CR counts as two line ends. The empty line between them is skipped like
        // any other blank line.
        QTest::newRow("LF CR is two ends") << QByteArray("1 Bull\n\r0 Cow") << QStringList{"[x] Bull", "[ ] Cow"};
        // These bytes are not valid UTF-8, so the file is read as Windows-1252: 0xF3 becomes ó,
        // 0x80 becomes € and 0x9C becomes œ.
        QTest::newRow("Windows-1252")
            << QByteArray("1 Rat\xF3n\r\n1 \x80 \x9C\r\n") << QStringList{u("[x] Rat\u00f3n"), u("[x] \u20ac \u0153")};
        // Written out from the code page's published table, not from the program's.
        QTest::newRow("every byte from 0x80 to 0x9F")
            << QByteArray("1 \x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
                          "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F")
            << QStringList{u("[x] \u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f"
                             "\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178")};
        // The five bytes that Windows-1252 leaves undefined become the C1 control characters with
        // the same numbers.
        QTest::newRow("bytes that 1252 leaves undefined")
            << QByteArray("1 \x81\x8D\x8F\x90\x9D") << QStringList{u("[x] \u0081\u008d\u008f\u0090\u009d")};
        QTest::newRow("UTF-8") << QByteArray("1 Rat\xC3\xB3n\r\n0 \xE7\x8C\xAB\r\n")
                               << QStringList{u("[x] Rat\u00f3n"), u("[ ] \u732b")};
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF" "1 Rat\xC3\xB3n") << QStringList{u("[x] Rat\u00f3n")};
        QTest::newRow("BOM before ASCII") << QByteArray("\xEF\xBB\xBF" "1 Bull") << QStringList{"[x] Bull"};
        // One invalid sequence anywhere sends the whole file to Windows-1252. The valid UTF-8 on
        // the first line therefore reads as "RatÃ³n".
        QTest::newRow("invalid UTF-8 is 1252")
            << QByteArray("1 Rat\xC3\xB3n\r\n1 Ni\xF1o") << QStringList{u("[x] Rat\u00c3\u00b3n"), u("[x] Ni\u00f1o")};
        QTest::newRow("overlong UTF-8 is 1252") << QByteArray("1 \xC0\xAF") << QStringList{u("[x] \u00c0\u00af")};
        QTest::newRow("UTF-8 surrogate is 1252") << QByteArray("1 \xED\xA0\x80") << QStringList{u("[x] \u00ed\u00a0\u20ac")};
        QTest::newRow("cut UTF-8 at the end is 1252") << QByteArray("1 Rat\xC3") << QStringList{u("[x] Rat\u00c3")};
        // The explicit length of 5 keeps the NUL and the byte after it, which a plain C-string
        // constructor would cut off.
        QTest::newRow("NUL is a character") << QByteArray("1 a\0b", 5) << QStringList{QString::fromUtf8("[x] a\0b", 7)};
        // Even an empty file yields the blank entry at index 0, which the test method checks with
        // read.at(0).
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("blank lines only") << QByteArray("\r\n  \n\r") << QStringList{};
    }
    // A successful decode always begins with an empty, unchecked entry at index 0, followed by one
    // entry per non-blank line.
    void readerTakesFlagAndNameFromEachLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, entries);
        const names::DecodedExtraFile decoded = names::decodeExtraFile(bytes);
        QVERIFY(!decoded.refused());
        const std::vector<ui::ListEntry> &read = decoded.entries;
        QCOMPARE(described(read, 1), entries);
        QCOMPARE(read.at(0), ui::ListEntry{}); // the blank entry: empty and unchecked
    }

    // The file holds 100,000 short lines and then one line carrying a 100,000-space run. The
    // expected 100,002 entries are the blank entry, the 100,000 "Name" lines and the last line.
    void readerTakesEveryLineOfAHugeFile()
    {
        // Building a name field by field, re-trimming each time, is quadratic
        // in a run of spaces; the reader must cope with both sizes at once.
        QByteArray bytes;
        for (int i = 0; i < 100'000; ++i)
            bytes += "1 Name\r\n";
        bytes += "0 a" + QByteArray(100'000, ' ') + "b";
        const names::DecodedExtraFile decoded = names::decodeExtraFile(bytes);
        QVERIFY(!decoded.refused());
        const std::vector<ui::ListEntry> &read = decoded.entries;
        QCOMPARE(read.size(), size_t{100'002});
        // Index 100,000 is the last of the "1 Name" lines, since those occupy indexes 1 to
        // 100,000.
        QCOMPARE(read[100'000], (ui::ListEntry{QStringLiteral("Name"), true}));
        QCOMPARE(read.back(), (ui::ListEntry{QStringLiteral("a b"), false}));
    }

    // Each row gives a byte limit and the expected refusal. longNameLine is the 1-based line of
    // the first name over 255 characters, or 0 when there is none. For example, "1 Bull\r\n0 Cow"
    // is exactly 13 bytes and loads, while one more "\n" makes 14 and the file is too large.
    void readerRefusesWhatIsBeyondItsLimits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qsizetype>("maxBytes");
        QTest::addColumn<bool>("tooLarge");
        QTest::addColumn<int>("longNameLine");
        const QByteArray longest(255, 'n');
        QTest::newRow("as large as allowed") << QByteArray("1 Bull\r\n0 Cow") << qsizetype{13} << false << 0;
        QTest::newRow("one byte more") << QByteArray("1 Bull\r\n0 Cow\n") << qsizetype{13} << true << 0;
        QTest::newRow("longest name") << "1 " + longest << qsizetype{1000} << false << 0;
        QTest::newRow("one character more") << "1 " + longest + "n" << qsizetype{1000} << false << 1;
        QTest::newRow("many short words") << "1" + QByteArray(" ab").repeated(100) << qsizetype{1000} << false << 1;
        // The limit counts characters, not bytes: 255 two-byte é characters take 510 bytes but
        // still fit.
        QTest::newRow("characters, not bytes")
            << "1 " + QByteArray("\xC3\xA9").repeated(255) << qsizetype{1000} << false << 0;
        QTest::newRow("a long run of spaces is no long name")
            << "1 a" + QByteArray(500, ' ') + "b" << qsizetype{1000} << false << 0;
        QTest::newRow("a long flag is no name") << QByteArray(500, '1') + " Bull" << qsizetype{1000} << false << 0;
        // Lines are counted as follows: "1 Bull" is 1, the empty CR LF is 2, "0 Cow" is 3, the
        // lone CR is 4, the spaces line is 5, and the long name is 6.
        QTest::newRow("blank lines and every line end are counted")
            << "1 Bull\r\n\r\n0 Cow\n\r  \r\n1 " + longest + "n\r\n" << qsizetype{1000} << false << 6;
        QTest::newRow("the first long name is named")
            << "0 " + longest + "n\r\n1 " + longest + "n" << qsizetype{1000} << false << 1;
    }
    void readerRefusesWhatIsBeyondItsLimits()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qsizetype, maxBytes);
        QFETCH(bool, tooLarge);
        QFETCH(int, longNameLine);
        // The second limit is the name length in characters, here matching the 255 of the default
        // limits.
        const names::DecodedExtraFile decoded = names::decodeExtraFile(bytes, {maxBytes, 255});
        QCOMPARE(decoded.tooLarge, tooLarge);
        QCOMPARE(decoded.longNameLine, longNameLine);
        // A refused file yields no entries at all, and an accepted one has at least the blank
        // entry.
        QCOMPARE(decoded.entries.empty(), decoded.refused()); // nothing half read
    }

    // Each entry after index 0 is written as its flag, one space, the name trimmed of blanks at
    // both ends, and CR LF. The file is Windows-1252 only when every name fits that code page, and
    // otherwise the whole file becomes UTF-8.
    void writerPutsFlagSpaceAndTrimmedName_data()
    {
        QTest::addColumn<QStringList>("names"); // all checked
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("end blanks trimmed, inner kept")
            << QStringList{u("Pollito "), u("  Big  Bull ")} << QByteArray("1 Pollito\r\n1 Big  Bull\r\n");
        QTest::newRow("empty name") << QStringList{u(""), u(" ")} << QByteArray("1 \r\n1 \r\n");
        QTest::newRow("accents in Windows-1252")
            << QStringList{u("Rat\u00f3n"), u("\u20ac\u0178")} << QByteArray("1 Rat\xF3n\r\n1 \x80\x9F\r\n");
        // The five characters 0x81, 0x8D, 0x8F, 0x90 and 0x9D are left out here, since
        // Windows-1252 gives them no byte of their own.
        QTest::newRow("every character of 0x80 to 0x9F")
            << QStringList{u("\u20ac\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u017d"
                             "\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u017e\u0178")}
            << QByteArray("1 \x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E"
                          "\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F\r\n");
        QTest::newRow("name beyond 1252 makes it UTF-8")
            << QStringList{u("Rat\u00f3n"), u("\u041a\u043e\u0442")}
            << QByteArray("1 Rat\xC3\xB3n\r\n1 \xD0\x9A\xD0\xBE\xD1\x82\r\n");
        // U+0080 has no byte in Windows-1252, because 0x80 there is €, so the file is written as
        // UTF-8.
        QTest::newRow("C1 control without a 1252 byte makes it UTF-8")
            << QStringList{u("\u0080")} << QByteArray("1 \xC2\x80\r\n");
        // In Windows-1252 "Ã©" would be the bytes C3 A9, which the reader would take as UTF-8 for
        // é. Writing UTF-8 keeps the name as it was.
        QTest::newRow("1252 bytes that would read as UTF-8 make it UTF-8")
            << QStringList{u("\u00c3\u00a9")} << QByteArray("1 \xC3\x83\xC2\xA9\r\n");
        // Line breaks never reach the file as line ends. The inner LF comes out as one space, and
        // the trailing CR is gone.
        QTest::newRow("line break inside a name") << QStringList{u("Big\nBull\r")} << QByteArray("1 Big Bull\r\n");
    }
    void writerPutsFlagSpaceAndTrimmedName()
    {
        QFETCH(QStringList, names);
        QFETCH(QByteArray, bytes);
        // Index 0 is checked and holds a space, yet no line is expected for it, because only
        // entries from index 1 are written.
        std::vector<ui::ListEntry> entries{{QStringLiteral(" "), true}};
        for (const QString &name : names)
            entries.push_back({name, true});
        QCOMPARE(names::encodeExtraFile(entries), bytes);
    }

    void savedEnglishListMatchesTheFormat()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("StrawmillExtra.txt"));
        Rig rig(path);
        // Entry 4 holds Egg, so the fourth line, index 3 below, is "0 Egg".
        rig.form.NameList.setChecked(4, false);
        rig.form.NameList.setChecked(0, true); // the blank entry's mark is never written
        rig.form1.menuChosen(MenuId::SaveExtra);
        QVERIFY(rig.dialogs.messages.isEmpty());
        const QList<QByteArray> lines = readFile(path).split('\n');
        // Splitting on LF leaves a final empty part after the last CR LF, hence 21 parts for 20
        // names.
        QCOMPARE(lines.size(), 21); // 20 lines, each with its CR LF
        QCOMPARE(lines[0], QByteArray("1 Bull\r"));
        QCOMPARE(lines[3], QByteArray("0 Egg\r"));
        QCOMPARE(lines[19], QByteArray("1 Calf\r"));
        QCOMPARE(lines[20], QByteArray());
    }

    // Switching to Italian after saving shows that the load, not the current language, supplies
    // the English names.
    void saveAndLoadMakeTheExtraLanguage()
    {
        QTemporaryDir dir;
        Rig rig(dir.filePath(QStringLiteral("StrawmillExtra.txt")));
        const names::Names english = rig.game().AnimalNames;
        rig.form.NameList.setChecked(4, false);
        rig.form1.menuChosen(MenuId::SaveExtra);
        rig.form1.menuChosen(MenuId::Italian);
        // The list is made visible with a current row before loading, to show that the load leaves
        // it visible.
        rig.form.NameList.visible = true;
        rig.form.NameList.setCurrent(3);

        rig.form1.menuChosen(MenuId::LoadExtra);
        QVERIFY(rig.dialogs.messages.isEmpty());
        QCOMPARE(rig.game().AnimalNames, english);
        QCOMPARE(rig.form.NameList.count(), 21);
        QCOMPARE(rig.form.NameList.entries()[0], ui::ListEntry{});
        for (int i = 1; i <= 20; ++i) {
            QCOMPARE(rig.form.NameList.text(i), english[static_cast<size_t>(i)]);
            QCOMPARE(rig.form.NameList.isChecked(i), i != 4);
        }
        QCOMPARE(rig.form.menus[MenuId::Language].caption, QStringLiteral("Language : Extra"));
        for (MenuId item : {MenuId::English, MenuId::Italian, MenuId::RiverPlatan})
            QVERIFY(!rig.form.menus[item].checked);
        QVERIFY(rig.form.menus[MenuId::LoadExtra].checked);
        QVERIFY(rig.form.NameList.visible);
    }

    // A saved name comes back in the form the reader rebuilds: trimmed, and with inner space runs
    // made one. Names outside Windows-1252, or ones that would look like UTF-8 in it, survive
    // because the writer switches to UTF-8.
    void namesComeBackAsTheReaderRebuildsThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("trailing blank lost") << u("Pollito ") << u("Pollito");
        QTest::newRow("inner run collapsed") << u("Big   Bull") << u("Big Bull");
        QTest::newRow("one inner space kept") << u("Big Bull") << u("Big Bull");
        QTest::newRow("accent") << u("Rat\u00f3n") << u("Rat\u00f3n");
        QTest::newRow("beyond Windows-1252") << u("\u732b \u041a\u043e\u0442") << u("\u732b \u041a\u043e\u0442");
        QTest::newRow("looks like UTF-8 in 1252") << u("\u00c3\u00a9") << u("\u00c3\u00a9");
    }
    void namesComeBackAsTheReaderRebuildsThem()
    {
        QFETCH(QString, name);
        QFETCH(QString, loaded);
        QTemporaryDir dir;
        Rig rig(dir.filePath(QStringLiteral("StrawmillExtra.txt")));
        // Only entry 13 is changed. Entry 14 is checked afterwards to show that its neighbour is
        // untouched.
        rig.form.NameList.setText(13, name);
        rig.form1.menuChosen(MenuId::SaveExtra);
        rig.form1.menuChosen(MenuId::English);
        rig.form1.menuChosen(MenuId::LoadExtra);
        QCOMPARE(rig.form.NameList.text(13), loaded);
        QCOMPARE(rig.game().AnimalNames[13], loaded);
        QCOMPARE(rig.form.NameList.text(14), QStringLiteral("Colt"));
    }

    // Only animal 3 is selected. The blank entry's check mark still counts toward the two required
    // entries, although it is never written.
    void saveNeedsTwoCheckedEntries_data()
    {
        QTest::addColumn<bool>("blankChecked");
        QTest::addColumn<bool>("written");
        QTest::newRow("one animal") << false << false;
        QTest::newRow("the blank entry and one animal") << true << true;
    }
    void saveNeedsTwoCheckedEntries()
    {
        QFETCH(bool, blankChecked);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("StrawmillExtra.txt"));
        writeFile(path, "1 Old\r\n");
        Rig rig(path);
        rig.select({3});
        rig.form.NameList.setChecked(0, blankChecked);

        rig.form1.menuChosen(MenuId::SaveExtra);
        if (written) {
            QVERIFY(rig.dialogs.messages.isEmpty());
            // Only Duck, entry 3, is checked, so just its line has flag 1.
            QVERIFY(readFile(path).startsWith("0 Bull\r\n0 Cow\r\n1 Duck\r\n0 Egg\r\n"));
        } else {
            QCOMPARE(rig.dialogs.messages.size(), 1);
            QCOMPARE(rig.dialogs.messages[0].text, QStringLiteral("You must select at least two items!"));
            QCOMPARE(rig.dialogs.messages[0].title, QStringLiteral("ATTENTION"));
            // A refused save leaves the existing file as it was.
            QCOMPARE(readFile(path), QByteArray("1 Old\r\n"));
        }
    }

    // Odd-numbered lines are checked. The loaded list has 24 entries, the blank one plus all 23
    // lines, with none cut at 20.
    void fileOfMoreThanTwentyLinesLoadsWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("StrawmillExtra.txt"));
        QByteArray bytes;
        for (int i = 1; i <= 23; ++i)
            bytes += (i % 2 ? "1 Name " : "0 Name ") + QByteArray::number(i) + "\r\n";
        writeFile(path, bytes);
        Rig rig(path);

        rig.form1.menuChosen(MenuId::LoadExtra);
        QVERIFY(rig.dialogs.messages.isEmpty());
        QCOMPARE(rig.form.NameList.count(), 24);
        for (int i = 1; i <= 23; ++i) {
            QCOMPARE(rig.form.NameList.text(i), QStringLiteral("Name %1").arg(i));
            QCOMPARE(rig.form.NameList.isChecked(i), i % 2 == 1);
        }
        QCOMPARE(rig.game().AnimalNames[20], QStringLiteral("Name 20"));
        QVERIFY(rig.form.menus[MenuId::LoadExtra].checked);
        QCOMPARE(rig.form.menus[MenuId::Language].caption, QStringLiteral("Language : Extra"));

        // Past picture 20 there is no picture to play.
        game::MakeList(rig.game());
        QCOMPARE(rig.game().AnimalList.size(), 10);
        for (int picture : rig.game().AnimalList)
            QVERIFY(picture <= 20);

        // ...and saving keeps every line.
        rig.form1.menuChosen(MenuId::SaveExtra);
        // Saving writes back the same bytes, including the lines past 20 and their marks.
        QCOMPARE(readFile(path), bytes);
    }

    void checksOnlyPastPictureTwentyStartNoGame()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("StrawmillExtra.txt"));
        QByteArray bytes;
        for (int i = 1; i <= 22; ++i)
            bytes += (i > 20 ? "1 Name " : "0 Name ") + QByteArray::number(i) + "\r\n";
        writeFile(path, bytes);
        Rig rig(path);
        rig.form1.menuChosen(MenuId::LoadExtra);

        rig.form1.menuChosen(MenuId::Start);
        QCOMPARE(rig.dialogs.messages.size(), 1);
        QCOMPARE(rig.dialogs.messages[0].text, QStringLiteral("Select the animals from the list!"));
        for (int i = 0; i <= 20; ++i)
            QVERIFY(!rig.form.Image1(i).visible);
        QVERIFY(!rig.form.Label(1).visible);
    }

    void shortFileKeepsTheNamesAboveIt()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("StrawmillExtra.txt"));
        writeFile(path, "1 Bue\r\n0 Vacca\r\n");
        Rig rig(path);
        rig.form1.menuChosen(MenuId::Italian);

        rig.form1.menuChosen(MenuId::LoadExtra);
        QCOMPARE(described(rig.form.NameList.entries()), (QStringList{"[ ] ", "[x] Bue", "[ ] Vacca"}));
        QCOMPARE(rig.game().AnimalNames[2], QStringLiteral("Vacca"));
        QCOMPARE(rig.game().AnimalNames[3], QStringLiteral("Anatra"));

        // Reset rebuilds the full 21-entry list from AnimalNames. It shows Bue from the file at 1
        // and Italian names, up to Vitello at 20, beyond the file's lines.
        rig.form1.menuChosen(MenuId::Reset);
        QCOMPARE(rig.form.NameList.count(), 21);
        QCOMPARE(rig.form.NameList.text(1), QStringLiteral("Bue"));
        QCOMPARE(rig.form.NameList.text(20), QStringLiteral("Vitello"));
    }

    // A file of blank lines loads without a message, leaves only the blank entry, and still marks
    // Extra as the language in place of English.
    void emptyFileStillMakesExtraCurrent()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("StrawmillExtra.txt"));
        writeFile(path, "\r\n\r\n");
        Rig rig(path);

        rig.form1.menuChosen(MenuId::LoadExtra);
        QVERIFY(rig.dialogs.messages.isEmpty());
        QCOMPARE(described(rig.form.NameList.entries()), QStringList{"[ ] "});
        QVERIFY(rig.form.menus[MenuId::LoadExtra].checked);
        QVERIFY(!rig.form.menus[MenuId::English].checked);
    }
};

// The tests run without an application object. The Rig and the decoder work without one.
QTEST_APPLESS_MAIN(ExtraFileTest)
#include "tst_extrafile.moc"
