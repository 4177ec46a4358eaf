#include "qt/dialogstate.h"
#include "qt/fonts.h"
#include "qt/quizwindow.h"

#include <QApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    // Past the file size limit (ulimit -f) a write then fails with EFBIG and
    // is reported like a full disk, instead of the signal ending the program
    // and the game with it.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    // Lets Wayland compositors and docks match the window to its installed
    // launcher and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(STRAWMILL_APP_ID));
    ui::qt::installFontSubstitutions();
    ui::qt::keepQtDialogStateOffTheDisk();
    ui::qt::QuizWindow window;
    window.show();
    return QApplication::exec();
}
