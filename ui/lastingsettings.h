#pragma once
// The settings that outlive the window (the voice, the player, the picture
// set): QSettings "Strawmill"/"strawmill". A change is seen at once by every
// read in the program, and written, with the flush to the disk that QSettings
// makes, on a thread of its own: a slow disk or a network home never holds
// the window.

#include <QString>
#include <QVariant>

namespace ui {

class LastingSettings {
public:
    // Where they are kept: the place QSettings("Strawmill", "strawmill")
    // uses, named outright, so that Qt's own user settings can be sent
    // elsewhere (keepQtDialogStateOffTheDisk) without moving these.
    static QString fileName();
    static QVariant value(const QString &key, const QVariant &fallback = QVariant());
    static void setValue(const QString &key, const QVariant &value);
    static void remove(const QString &key);
    // Blocks until every change made so far is on the disk. For tests and
    // measurements; the program's end waits by itself.
    static void waitForWrites();
};

} // namespace ui
