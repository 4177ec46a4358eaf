#pragma once

#include "game/random.h"
#include "names/tables.h"
#include "sets/set.h"
#include "ui/form.h"
#include "ui/platform.h"
#include "ui/speaker.h"
#include "ui/recorder.h"

#include <QList>
#include <optional>
#include <QString>

namespace names {
class FileWriter;
}

namespace game {

// What the game is handed from outside, so that tests can script all of it.
struct Services {
    RandomSource &random;
    ui::Pause &pause;
    ui::Dialogs &dialogs;
    ui::UrlOpener &urlOpener;
    QString extraFile = QStringLiteral("StrawmillExtra.txt"); // relative to the working directory
    ui::Speaker &speaker;
    ui::Recorder &recorder;
    QString setsFolder; // where the sets of one's own are kept (sets::Storage's root)
    QString voicesFolder; // where the farm animals' recorded names are kept
    // Where Save as Extra's file is written, off the caller's thread; none:
    // written at once (the tests' model, which has no event loop).
    names::FileWriter *fileWriter = nullptr;
};

// The window-level state that every procedure reads and writes.
struct Game {
    Game(ui::Form &form, Services services) : form(form), services(std::move(services)) {}

    double random() { return services.random.next(); }

    ui::Form &form;
    Services services;

    int CurrentAnimal = 0;
    int PickIndex = 0;
    int DragLabel = 0;
    // How many times an animal has been shown, so that the window can tell a
    // new showing from the same one.
    int Showings = 0;
    // The card pressed and dragged, 0 for none, and where in it the pointer
    // took it, in twips from its top-left corner.
    int HeldLabel = 0;
    float GrabX = 0;
    float GrabY = 0;
    int LabelCount = 0;
    // Wider than the 16 bits it once had, so that a long game cannot wrap it negative.
    int Shots = 0;
    qint64 Mistakes = 0;
    // One slot per picture of the set, and slot 0.
    names::Names AnimalNames = names::Names(names::NameCount + 1);
    // The pictures in play: entry i is picture i. The farm animals until
    // another set is chosen.
    sets::Set set = sets::builtIn();
    // The set as the set editor saved it, for the next Start, and how many
    // times such a set has been taken in (its pictures may be others).
    std::optional<sets::Set> editedSet;
    int editedSetsTakenIn = 0;
    // Picture numbers of the animals still to be named, in random order.
    QList<int> AnimalList;
    // A game started and neither finished nor abandoned yet.
    bool GameOpen = false;
};

// Palette colour 10 to 14, each with equal chance.
ui::Color randomBrightColor(Game &game);

} // namespace game
