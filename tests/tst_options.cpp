// Number of cards, letter case and face of the cards; help, credits and the web page.
#include "support/fakes.h"

#include "game/feedback.h"
#include "game/info.h"
#include "game/options.h"

#include <QFileInfo>
#include <QLocale>
#include <QTest>
#include <QUrl>

using namespace testing;
using ui::MenuId;

namespace {

// Draws that keep changing, so that three cards always find two different
// wrong names (a run of equal draws would offer the same name twice).
void varyDraws(Rig &rig)
{
    // Pushes 40 groups of five different draws, enough for every draw these tests make.
    for (int i = 0; i < 40; ++i)
        rig.random.push({0.1, 0.3, 0.5, 0.7, 0.9});
}

void doubleClick(Rig &rig, int card)
{
    // A real double click first delivers a single click, so the click is sent before the double
    // click.
    rig.form1.Label_Click(card);
    rig.form1.Label_DblClick(card);
}

QStringList texts(const ui::PrintSurface &printed)
{
    // Keeps only each printed line's text, dropping its position, font and colour.
    QStringList result;
    for (const ui::PrintedLine &line : printed.lines())
        result.append(line.text);
    return result;
}

} // namespace

class OptionsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The conversions follow the user's locale; pin it so every machine agrees.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void cardCountWaitsForTheNextAnimal_data()
    {
        QTest::addColumn<MenuId>("command");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("caption");
        QTest::newRow("three") << MenuId::Tre << 3 << "Labels : 3";
        QTest::newRow("two") << MenuId::Two << 2 << "Labels : 2";
    }
    void cardCountWaitsForTheNextAnimal()
    {
        QFETCH(MenuId, command);
        QFETCH(int, count);
        QFETCH(QString, caption);
        Rig rig;
        varyDraws(rig);
        // The opposite count is set first, so the command under test makes a real change.
        rig.form1.menuChosen(count == 3 ? MenuId::Two : MenuId::Tre);
        rig.start({4, 9, 12});
        rig.form1.menuChosen(command);
        QCOMPARE(rig.game().LabelCount, count);
        QCOMPARE(rig.form.menus[MenuId::Labels].caption, caption);
        // The cards already on show are left as they are. The third card stays visible only under
        // the old three-card setting.
        QCOMPARE(rig.form.Label(3).visible, count == 2); // the cards on show stay as they are
        // Double-clicking the current animal's picture skips to the next animal, which is when the
        // new card count applies.
        rig.form1.Image1_DblClick(rig.game().CurrentAnimal);
        QCOMPARE(rig.form.Label(3).visible, count == 3);
    }

    void caseFollowsTheLocaleAndKeepsTheLength_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("upper");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("accented letter up") << "en_US" << true << "Rat\u00f3n" << "RAT\u00d3N";
        QTest::newRow("accented letter down") << "en_US" << false << "RAT\u00d3N" << "rat\u00f3n";
        QTest::newRow("trailing blank kept") << "en_US" << true << "Pollito " << "POLLITO ";
        QTest::newRow("already upper") << "en_US" << true << "BULL" << "BULL";
        QTest::newRow("digits and symbols untouched") << "en_US" << true << "Cow \U0001F42E 2!" << "COW \U0001F42E 2!";
        // Each conversion keeps one letter per letter: the sharp s is not expanded, and Turkish i
        // maps to its dotted or dotless partner by locale.
        QTest::newRow("sharp s stays one letter") << "de_DE" << true << "Stra\u00dfe" << "STRA\u00dfE";
        QTest::newRow("Turkish dotted i") << "tr_TR" << true << "inek" << "\u0130NEK";
        QTest::newRow("Turkish dotless i") << "tr_TR" << false << "KIZ" << "k\u0131z";
        // A letter written as a surrogate pair, which must stay two code units after conversion.
        QTest::newRow("letter beyond the BMP") << "en_US" << true << "\U00010428" << "\U00010400";
    }
    void caseFollowsTheLocaleAndKeepsTheLength()
    {
        QFETCH(QString, locale);
        QFETCH(bool, upper);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The locale is set only around the conversion and restored before any QCOMPARE. A failing
        // compare returns at once, so the locale is not left changed for later rows.
        QLocale::setDefault(QLocale(locale));
        const QString converted = upper ? game::toUpperKeepingLength(text) : game::toLowerKeepingLength(text);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(converted, expected);
        // QString::size counts UTF-16 code units, so this catches any expansion or shrinking of
        // the text.
        QCOMPARE(converted.size(), text.size());
    }

    void caseCommandConvertsNamesAndEveryCardButNotTheList_data()
    {
        QTest::addColumn<MenuId>("command");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("mouse");
        QTest::addColumn<QString>("chick");
        QTest::addColumn<QString>("colt");
        // "mouse" and "chick" are the expected table names at 11 and 13; "colt" is the expected
        // caption of the hidden third card.
        QTest::newRow("upper") << MenuId::Uppercase << "Case : Uppercase" << "RAT\u00d3N" << "POLLITO " << "POTRO ";
        QTest::newRow("lower") << MenuId::Lowercase << "Case : Lowercase" << "rat\u00f3n" << "pollito " << "potro ";
    }
    void caseCommandConvertsNamesAndEveryCardButNotTheList()
    {
        QFETCH(MenuId, command);
        QFETCH(QString, caption);
        QFETCH(QString, mouse);
        QFETCH(QString, chick);
        QFETCH(QString, colt);
        Rig rig;
        // The River Plate names include an accented name and names with trailing blanks.
        rig.form1.menuChosen(MenuId::RiverPlatan);
        rig.start({11, 13}); // the chick first, "Toro" beside it
        // Left over from an animal shown with three cards.
        rig.form.Label(3).setCaption(QStringLiteral("Potro "));
        QVERIFY(!rig.form.Label(3).visible);
        // The wrong name on card 2 is read before the command, to compare with its converted form.
        const QString wrong = rig.form.Label(2).caption();

        rig.form1.menuChosen(command);
        const names::Names &names = rig.game().AnimalNames;
        QCOMPARE(names[11], mouse);
        QCOMPARE(names[13], chick);
        QCOMPARE(names[20], command == MenuId::Uppercase ? QStringLiteral("TERNERO") : QStringLiteral("ternero"));
        // Entry 0 has no name and must stay a null string, not an empty one made by conversion.
        QCOMPARE(names[0], QString());
        QCOMPARE(rig.form.Label(1).caption(), chick);
        // QString's own conversion is the reference here, valid because the locale is pinned to
        // en_US.
        QCOMPARE(rig.form.Label(2).caption(), command == MenuId::Uppercase ? wrong.toUpper() : wrong.toLower());
        QCOMPARE(rig.form.Label(3).caption(), colt);
        // The list keeps the names as first written; only the table and the cards change case.
        QCOMPARE(rig.form.NameList.text(11), QStringLiteral("Rat\u00f3n"));
        QCOMPARE(rig.form.NameList.text(13), QStringLiteral("Pollito "));
        QCOMPARE(rig.form.menus[MenuId::FontCase].caption, caption);

        // Double-clicking the first card, which carries the chick's name, still counts as right
        // after conversion. No mistake is recorded, AnimalList is left as just 11, and the card
        // for it shows the converted name.
        doubleClick(rig, 1);
        QCOMPARE(rig.game().Mistakes, 0);
        QCOMPARE(rig.game().AnimalList, QList<int>{11});
        QCOMPARE(rig.form.Label(1).caption(), mouse);
    }

    void faceStaysThroughAnswersGamesAndLanguages_data()
    {
        QTest::addColumn<MenuId>("command");
        QTest::addColumn<QString>("face");
        QTest::addColumn<QString>("caption");
        QTest::newRow("capitals") << MenuId::Capitals << "tahoma" << "Font : Capitals";
        QTest::newRow("cursive") << MenuId::Cursive << "script mt bold" << "Font : Cursive";
    }
    void faceStaysThroughAnswersGamesAndLanguages()
    {
        QFETCH(MenuId, command);
        QFETCH(QString, face);
        QFETCH(QString, caption);
        Rig rig;
        rig.start({4, 9, 12});
        const QString wrong = rig.form.Label(2).caption();
        rig.form1.menuChosen(command);
        QCOMPARE(rig.form.menus[MenuId::Fonts].caption, caption);
        // The loop includes the third card, which is hidden with two cards.
        for (int i = 1; i <= 3; ++i) { // the hidden third card too
            QCOMPARE(rig.form.Label(i).fontName(), face);
            QCOMPARE(rig.form.Label(i).fontSize(), 72.0F);
            QVERIFY(rig.form.Label(i).font().bold);
        }
        QCOMPARE(rig.form.Label(2).caption(), wrong); // no letter changes case

        // The fake pause records the fonts card 2 wears while it is watched.
        rig.pause.watched = &rig.form.Label(2);
        // Card 2 holds a wrong name, so the double click counts one mistake and shows the sad face
        // during the pause. The chosen face must come back afterwards.
        doubleClick(rig, 2);
        QCOMPARE(rig.game().Mistakes, 1);
        QVERIFY(rig.pause.faces.contains(game::SadFaceFont));
        QCOMPARE(rig.form.Label(2).fontName(), face);
        // The face must survive a right answer, a language change that restarts the game, and
        // Start.
        doubleClick(rig, 1);                              // a new animal
        rig.form1.menuChosen(MenuId::Italian);            // restarts the game
        rig.form1.menuChosen(MenuId::Start);
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(rig.form.Label(i).fontName(), face);
    }

    void helpAndCreditsShowOnlyTheirText_data()
    {
        QTest::addColumn<MenuId>("command");
        QTest::newRow("help") << MenuId::Help;
        QTest::newRow("credits") << MenuId::Credits;
    }
    void helpAndCreditsShowOnlyTheirText()
    {
        QFETCH(MenuId, command);
        Rig rig;
        varyDraws(rig);
        // Sets up a game part-way through: three cards, a card double-clicked, another clicked,
        // the list open and text printed. This gives the command something to hide or clear.
        rig.form1.menuChosen(MenuId::Tre);
        rig.start({4, 9, 12});
        doubleClick(rig, 3);
        rig.form1.Label_Click(2);
        rig.form1.menuChosen(MenuId::Edit);
        rig.form.printed.print(QStringLiteral("left over"));
        // A copy of the game, so the scores can be compared after the command.
        const game::Game before = rig.game();

        rig.form1.menuChosen(command);
        QVERIFY(!rig.form.HiLiteShape.visible);
        QVERIFY(!rig.form.NameList.visible);
        for (int i = 0; i <= 20; ++i)
            QVERIFY(!rig.form.Image1(i).visible);
        for (int i = 1; i <= 3; ++i)
            QVERIFY(!rig.form.Label(i).visible);
        QVERIFY(!texts(rig.form.printed).contains(QStringLiteral("left over")));
        // The print font returns to 48 points, so a report printed next comes out full size.
        QCOMPARE(rig.form.printed.font.size, 48.0F); // a report printed next is full size again
        const game::Game &after = rig.game();
        QCOMPARE(after.CurrentAnimal, before.CurrentAnimal);
        QCOMPARE(after.AnimalList, before.AnimalList);
        QCOMPARE(after.Shots, before.Shots);
        QCOMPARE(after.Mistakes, before.Mistakes);
        QCOMPARE(after.LabelCount, before.LabelCount);
    }

    void helpPrintsTheBlockOfTheCheckedLanguage_data()
    {
        QTest::addColumn<MenuId>("language");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("English") << MenuId::English
                                 << QStringList{" Identify the animals ! ",
                                                " You can answer by either dragging the words on the picture",
                                                " OR you can select the correct name by double clicking on it.",
                                                " Double click the picture to skip to the next animal.",
                                                " Click START to begin the game!",
                                                " To drag a word: press on it, move it onto the picture, let go.",
                                                " Keys: Tab or the arrows go to a word, Enter puts it on the picture.",
                                                " Enter on the picture skips to another animal. F11: full screen.",
                                                " Play full screen hides the menus: hold Esc 2 seconds to leave."};
        QTest::newRow("Italian") << MenuId::Italian
                                 << QStringList{" Trova il nome degli animali !",
                                                " Rispondi trascinando la parola giusta nella foto",
                                                " oppure facendo doppio click con il mouse nella parola.",
                                                " Per passare ad un'altro animale, fai doppio click nella foto.",
                                                " Clicca su START per iniziare a giocare.",
                                                " Per trascinare: premi sulla parola, portala sulla foto e lascia.",
                                                " Tasti: Tab e frecce scelgono una parola, Invio la mette sulla foto.",
                                                " Invio sulla foto passa ad un altro animale. F11: schermo intero.",
                                                " Gioco a schermo intero: tieni premuto Esc 2 secondi per uscire."};
        QTest::newRow("River Plate") << MenuId::RiverPlatan
                                     << QStringList{" Como se llaman estos animales ? ",
                                                    " Para contestar pod\u00e9s arrastrar la palabra en la foto",
                                                    " o simplemente doble-click en el nombre del animal.",
                                                    " Para pasar a otro animal, doble-click en la foto.",
                                                    " START para empezar a jugar!",
                                                    " Para arrastrar: apret\u00e1 la palabra, llevala a la foto y soltala.",
                                                    " Teclas: Tab y flechas eligen una palabra; Enter la pone en la foto.",
                                                    " Enter en la foto pasa a otro animal. F11: pantalla completa.",
                                                    " Juego en pantalla completa: manten\u00e9 Esc 2 segundos para salir."};
        // A loaded Extra file brings no help lines.
        QTest::newRow("Extra") << MenuId::LoadExtra << QStringList{};
    }
    void helpPrintsTheBlockOfTheCheckedLanguage()
    {
        QFETCH(MenuId, language);
        QFETCH(QStringList, expected);
        Rig rig;
        if (language == MenuId::LoadExtra) {
            // The marks as a successful Extra load leaves them.
            rig.form.menus[MenuId::English].checked = false;
            rig.form.menus[MenuId::LoadExtra].checked = true;
        } else {
            rig.form1.menuChosen(language);
        }
        rig.form1.menuChosen(MenuId::Help);
        QCOMPARE(texts(rig.form.printed), expected);
        if (expected.isEmpty())
            return;
        // Empty lines before lines 2, 4 and 7, and before how to drag and the
        // keys; the help is printed at 20 points.
        const float line = rig.measurer.lineHeight({QStringLiteral("Trebuchet MS"), 20, true});
        // Line i must sit rows[i] line heights from the top. For example, the second line's top is
        // 3 times the line height. The ninth line's position is not checked.
        const QList<float> rows = {1, 3, 4, 6, 7, 9, 10, 11};
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QCOMPARE(rig.form.printed.lines().at(static_cast<size_t>(i)).top, rows.at(i) * line);
            QCOMPARE(rig.form.printed.lines().at(static_cast<size_t>(i)).font.size, 20.0F);
        }
    }

    void printedColoursComeFromFreshDraws_data()
    {
        QTest::addColumn<MenuId>("command");
        QTest::addColumn<QList<double>>("draws");
        QTest::addColumn<QList<int>>("colours"); // palette colour of each printed line
        QTest::addColumn<float>("size");
        // Help makes one draw and uses palette colour 12 for all nine lines. Credits makes four
        // draws giving 10, 11, 12 and 14, and its fifth line reuses 14.
        QTest::newRow("help: one colour") << MenuId::Help << QList<double>{0.5} << QList<int>{12, 12, 12, 12, 12, 12, 12, 12, 12}
                                          << 20.0F;
        QTest::newRow("credits: four colours")
            << MenuId::Credits << QList<double>{0.0, 0.2, 0.4, 0.99} << QList<int>{10, 11, 12, 14, 14} << 28.0F;
    }
    void printedColoursComeFromFreshDraws()
    {
        QFETCH(MenuId, command);
        QFETCH(QList<double>, draws);
        QFETCH(QList<int>, colours);
        QFETCH(float, size);
        Rig rig;
        // The draws are scripted in order, and the draw counter below proves exactly that many
        // were used.
        rig.random.script.assign(draws.begin(), draws.end());
        rig.form1.menuChosen(command);
        QCOMPARE(rig.random.draws, static_cast<int>(draws.size()));
        const auto &lines = rig.form.printed.lines();
        QCOMPARE(static_cast<qsizetype>(lines.size()), colours.size());
        for (qsizetype i = 0; i < colours.size(); ++i) {
            QCOMPARE(lines.at(static_cast<size_t>(i)).color, ui::paletteColor(colours.at(i)));
            QCOMPARE(lines.at(static_cast<size_t>(i)).font.size, size);
        }
        // The surface's text colour is left at the last line's colour.
        QCOMPARE(rig.form.printed.textColor, ui::paletteColor(colours.last()));
    }

    void creditsEndWithTheWebPageWithoutItsScheme()
    {
        Rig rig;
        rig.form1.menuChosen(MenuId::Credits);
        const QString last = rig.form.printed.lines().back().text;
        // The last line is a blank followed by the web line. The one before it is a blank followed
        // by the intro.
        QVERIFY(last.startsWith(QLatin1Char(' ')));
        QVERIFY(!last.contains(QStringLiteral("://")));
        QCOMPARE(last.mid(1), game::creditsWebLine(game::websiteAddress()));
        const auto &lines = rig.form.printed.lines();
        const QString intro = lines.at(lines.size() - 2).text;
        QCOMPARE(intro.mid(1), game::creditsWebIntro(game::websiteAddress()));
    }

    void creditsNameTheHandbookWhenThereIsNoAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("intro");
        QTest::addColumn<QString>("line");
        QTest::newRow("address") << "https://strawmill.example.org/quiz/" << "Write to us through our web page :"
                                 << "strawmill.example.org/quiz/";
        // With no address, both lines point to the handbook instead.
        QTest::newRow("none") << "" << "Read more in :" << "the handbook that came with this program";
    }
    void creditsNameTheHandbookWhenThereIsNoAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, intro);
        QFETCH(QString, line);
        QCOMPARE(game::creditsWebIntro(address), intro);
        QCOMPARE(game::creditsWebLine(address), line);
    }

    void addressLosesOnlyItsScheme_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown");
        // Only the scheme and its "://" go; host, port, path and query stay.
        QTest::newRow("host and path") << "https://strawmill.example.org/quiz/" << "strawmill.example.org/quiz/";
        QTest::newRow("host alone") << "http://example.org" << "example.org";
        QTest::newRow("port and query") << "http://example.org:8080/q?a=1" << "example.org:8080/q?a=1";
    }
    void addressLosesOnlyItsScheme()
    {
        QFETCH(QString, address);
        QFETCH(QString, shown);
        QCOMPARE(game::addressWithoutScheme(address), shown);
    }

    void websiteHandsTheAddressToTheBrowserAndIgnoresFailure_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::newRow("browser opens") << true;
        QTest::newRow("browser fails") << false;
    }
    void websiteHandsTheAddressToTheBrowserAndIgnoresFailure()
    {
        QFETCH(bool, opens);
        Rig rig;
        // The opener fake either succeeds or fails. In both cases no message may appear and
        // nothing else may change.
        rig.opener.succeeds = opens;
        rig.start({4, 9});
        // Help is printed first, so the test can show that Website neither clears nor reprints the
        // text.
        rig.form1.menuChosen(MenuId::Help);
        const QStringList printed = texts(rig.form.printed);
        const game::Game before = rig.game();
        const int draws = rig.random.draws;

        rig.form1.menuChosen(MenuId::Website);
        QCOMPARE(rig.opener.opened.size(), 1);
        const QUrl opened(rig.opener.opened.first());
        // When no address is built in, the installed handbook is opened as a local file.
        if (game::websiteAddress().isEmpty()) {
            // Not run from the build folder: the installed front page.
            QCOMPARE(opened.toLocalFile(), game::builtInHandbook().installed);
        } else {
            QCOMPARE(opened.toString(), game::websiteAddress());
        }
        QVERIFY(rig.dialogs.messages.isEmpty());
        QCOMPARE(texts(rig.form.printed), printed);
        QCOMPARE(rig.random.draws, draws);
        QCOMPARE(rig.game().CurrentAnimal, before.CurrentAnimal);
        QCOMPARE(rig.game().AnimalList, before.AnimalList);
        QCOMPARE(rig.game().Shots, before.Shots);
        // The current animal's picture stays hidden, as Help left it.
        QVERIFY(!rig.form.Image1(before.CurrentAnimal).visible);
    }

    void websiteOpensTheHandbookWithoutAnAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("programFolder");
        QTest::addColumn<QString>("opened");
        const QString handbook = QStringLiteral("file:///usr/share/strawmill/handbook/index.html");
        const QString inSource = QStringLiteral("file:///home/me/strawmill/handbook/index.html");
        // An address is opened unchanged, query and "&" included. Without one, the in-source
        // handbook is chosen only when the program folder resolves to the build folder itself. A
        // folder whose name merely starts like the build folder's, or an empty folder, falls back
        // to the installed handbook.
        QTest::newRow("address, installed") << "https://example.org/q?a=1&b=2" << "/usr/bin"
                                            << "https://example.org/q?a=1&b=2";
        QTest::newRow("address, build folder") << "https://example.org/" << "/home/me/strawmill/build"
                                               << "https://example.org/";
        QTest::newRow("installed") << "" << "/usr/bin" << handbook;
        QTest::newRow("build folder") << "" << "/home/me/strawmill/build" << inSource;
        // A path through ".." with a trailing slash still resolves to the build folder.
        QTest::newRow("build folder, roundabout") << "" << "/home/me/strawmill/build/../build/" << inSource;
        QTest::newRow("folder named like the build's") << "" << "/home/me/strawmill/build2" << handbook;
        QTest::newRow("folder unknown") << "" << "" << handbook;
    }
    void websiteOpensTheHandbookWithoutAnAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, programFolder);
        QFETCH(QString, opened);
        // The three fields in order: the installed handbook, the one in the source tree, and the
        // build folder.
        const game::Handbook handbook{QStringLiteral("/usr/share/strawmill/handbook/index.html"),
                                      QStringLiteral("/home/me/strawmill/handbook/index.html"),
                                      QStringLiteral("/home/me/strawmill/build")};
        QCOMPARE(game::websiteTarget(address, handbook, programFolder), opened);
    }

    void handbookPathWithBlanksBecomesAFileUrl()
    {
        const game::Handbook handbook{QStringLiteral("/opt/my apps/share/strawmill/handbook/index.html"),
                                      QString(), QStringLiteral("/src/build")};
        const QString opened = game::websiteTarget(QString(), handbook, QStringLiteral("/opt/my apps/bin"));
        // The blank in the path must be percent-encoded, and converting the URL back must give the
        // installed path again.
        QVERIFY2(!opened.contains(QLatin1Char(' ')), qPrintable(opened));
        QCOMPARE(QUrl(opened).toLocalFile(), handbook.installed);
    }

    void builtInHandbookIsInTheSourceTreeAndTheDocFolder()
    {
        const game::Handbook &handbook = game::builtInHandbook();
        // The in-source handbook must exist as a file; the installed path only has to be absolute
        // and end in the handbook's index page.
        QVERIFY2(QFileInfo(handbook.inSource).isFile(), qPrintable(handbook.inSource));
        QVERIFY2(QFileInfo(handbook.installed).isAbsolute(), qPrintable(handbook.installed));
        QVERIFY2(handbook.installed.endsWith(QStringLiteral("/handbook/index.html")),
                 qPrintable(handbook.installed));
    }
};

QTEST_APPLESS_MAIN(OptionsTest)
#include "tst_options.moc"
