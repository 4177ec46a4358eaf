#include "game/info.h"

#include "game/game.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

#include <array>

namespace game {

namespace {

constexpr float HelpSize = 20;
constexpr float CreditsSize = 28;

struct HelpBlock {
    ui::MenuId language;
    std::array<const char *, 5> lines; // lines 2, 4, 5, 7 and 8; the rest are empty
    // After an empty line: how to drag, that the keys play too, and the
    // parent's way out of playing full screen.
    std::array<const char *, 4> more;
};

const std::array<HelpBlock, 3> &helpBlocks()
{
    static const std::array<HelpBlock, 3> blocks = {{
        {ui::MenuId::Italian,
         {" Trova il nome degli animali !",
          " Rispondi trascinando la parola giusta nella foto",
          " oppure facendo doppio click con il mouse nella parola.",
          " Per passare ad un'altro animale, fai doppio click nella foto.",
          " Clicca su START per iniziare a giocare."},
         {" Per trascinare: premi sulla parola, portala sulla foto e lascia.",
          " Tasti: Tab e frecce scelgono una parola, Invio la mette sulla foto.",
          " Invio sulla foto passa ad un altro animale. F11: schermo intero.",
          " Gioco a schermo intero: tieni premuto Esc 2 secondi per uscire."}},
        {ui::MenuId::English,
         {" Identify the animals ! ",
          " You can answer by either dragging the words on the picture",
          " OR you can select the correct name by double clicking on it.",
          " Double click the picture to skip to the next animal.",
          " Click START to begin the game!"},
         {" To drag a word: press on it, move it onto the picture, let go.",
          " Keys: Tab or the arrows go to a word, Enter puts it on the picture.",
          " Enter on the picture skips to another animal. F11: full screen.",
          " Play full screen hides the menus: hold Esc 2 seconds to leave."}},
        {ui::MenuId::RiverPlatan,
         {" Como se llaman estos animales ? ",
          " Para contestar pod\u00e9s arrastrar la palabra en la foto",
          " o simplemente doble-click en el nombre del animal.",
          " Para pasar a otro animal, doble-click en la foto.",
          " START para empezar a jugar!"},
         {" Para arrastrar: apret\u00e1 la palabra, llevala a la foto y soltala.",
          " Teclas: Tab y flechas eligen una palabra; Enter la pone en la foto.",
          " Enter en la foto pasa a otro animal. F11: pantalla completa.",
          " Juego en pantalla completa: manten\u00e9 Esc 2 segundos para salir."}},
    }};
    return blocks;
}

// Help and credits show only their own text.
void clearAndHideAll(Game &game)
{
    ui::Form &form = game.form;
    form.printed.clear();
    form.HiLiteShape.visible = false;
    form.NameList.visible = false;
    form.Image1(game.CurrentAnimal).visible = false;
    for (int i = 1; i <= ui::Form::CardCount; ++i)
        form.Label(i).visible = false;
    form.progressRow.visible = false;
    form.celebration.visible = false;
    // No game is on show now; the button stands clear of the text.
    form.playButton.visible = true;
}

// Both pages print in their own size and one first colour; returns the size
// to put back.
float startPage(Game &game, float size)
{
    clearAndHideAll(game);
    ui::PrintSurface &out = game.form.printed;
    const float previous = out.font.size;
    out.font.size = size;
    out.textColor = randomBrightColor(game);
    out.clear();
    return previous;
}

} // namespace

QString addressWithoutScheme(const QString &address)
{
    // Keeps a port or query, which the page needs as much as its host.
    const QString shown = QUrl(address).toDisplayString(QUrl::RemoveScheme | QUrl::RemoveUserInfo);
    return shown.startsWith(QStringLiteral("//")) ? shown.mid(2) : shown;
}

QString websiteAddress()
{
    return QStringLiteral(STRAWMILL_WEBSITE);
}

const Handbook &builtInHandbook()
{
    static const Handbook handbook{QStringLiteral(STRAWMILL_HANDBOOK_INSTALLED),
                                   QStringLiteral(STRAWMILL_HANDBOOK_SOURCE),
                                   QStringLiteral(STRAWMILL_BUILD_FOLDER)};
    return handbook;
}

QString websiteTarget(const QString &address, const Handbook &handbook, const QString &programFolder)
{
    if (!address.isEmpty())
        return address;
    // The executable's folder only picks one of the two built-in paths; an
    // installed program never opens the source tree, which may be gone.
    const bool inBuildTree = !programFolder.isEmpty()
        && QDir::cleanPath(programFolder) == QDir::cleanPath(handbook.buildFolder);
    const QString page = inBuildTree ? handbook.inSource : handbook.installed;
    return QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded);
}

QString creditsWebIntro(const QString &address)
{
    // A handbook is not a place to write to.
    return address.isEmpty() ? QStringLiteral("Read more in :") : QStringLiteral("Write to us through our web page :");
}

QString creditsWebLine(const QString &address)
{
    return address.isEmpty() ? QStringLiteral("the handbook that came with this program")
                             : addressWithoutScheme(address);
}

void Help_Click(Game &game)
{
    ui::PrintSurface &out = game.form.printed;
    const float size = startPage(game, HelpSize);
    for (const HelpBlock &block : helpBlocks()) {
        if (!game.form.menus[block.language].checked)
            continue;
        const auto line = [&block](int i) { return QString::fromUtf8(block.lines.at(static_cast<size_t>(i))); };
        out.printEmptyLine();
        out.print(line(0));
        out.printEmptyLine();
        out.print(line(1));
        out.print(line(2));
        out.printEmptyLine();
        out.print(line(3));
        out.print(line(4));
        out.printEmptyLine();
        for (const char *more : block.more)
            out.print(QString::fromUtf8(more));
    }
    out.font.size = size;
}

void Credits_Click(Game &game)
{
    ui::PrintSurface &out = game.form.printed;
    const float size = startPage(game, CreditsSize);
    out.printEmptyLine();
    out.print(QStringLiteral(" Strawmill  -  2026"));
    out.printEmptyLine();
    out.textColor = randomBrightColor(game);
    out.print(QStringLiteral(" An idea of the Strawmill team"));
    out.printEmptyLine();
    out.textColor = randomBrightColor(game);
    out.print(QStringLiteral(" Written by the Strawmill developers"));
    out.printEmptyLine();
    out.textColor = randomBrightColor(game);
    out.print(QLatin1Char(' ') + creditsWebIntro(websiteAddress()));
    out.print(QLatin1Char(' ') + creditsWebLine(websiteAddress()));
    out.font.size = size;
}

void Website_Click(Game &game)
{
    // A browser that cannot be started changes nothing in the game.
    game.services.urlOpener.open(
        websiteTarget(websiteAddress(), builtInHandbook(),
                      // Tests run the game with no application object.
                      QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString()));
}

} // namespace game
