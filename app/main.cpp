#include "qt/fonts.h"
#include "qt/quizwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Lets Wayland compositors and docks match the window to its installed
    // launcher and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(STRAWMILL_APP_ID));
    ui::qt::installFontSubstitutions();
    ui::qt::QuizWindow window;
    window.show();
    return QApplication::exec();
}
