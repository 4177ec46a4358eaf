// The yardstick for start-up: a plain Qt Widgets window of Strawmill's size
// with a menu bar and one compiled-in photograph, and nothing else.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Quit"));
    auto *photo = new QLabel;
    photo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    photo->setPixmap(QPixmap(QStringLiteral(":/photos/01-bull.jpg")));
    window.setCentralWidget(photo);
    window.resize(792, 544 + window.menuBar()->sizeHint().height());
    window.show();
    return QApplication::exec();
}
