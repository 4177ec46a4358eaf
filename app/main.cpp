#include "ui/qt/fonts.h"
#include "ui/qt/quizwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ui::qt::installFontSubstitutions();
    ui::qt::QuizWindow window;
    window.show();
    return QApplication::exec();
}
