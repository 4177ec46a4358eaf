// One school machine for tst_classmachines: a history of its own with the
// given answers, sent to the class server until nothing waits.
//   classmachine HISTORY PUPIL ANSWERS CONNECT-OPTIONS
#include "support/classfixture.h"

#include "classroom/sender.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const int answers = args[3].toInt();
    // Games of 50 answers, as a long morning of play would leave them.
    if (!testing::writeGames(args[1], args[2], answers / 50, 50))
        return 3;
    classroom::SenderOptions options;
    options.historyPath = args[1];
    options.className = QStringLiteral("1A");
    options.connectOptions = args[4];
    options.poll = std::chrono::milliseconds(100);
    options.firstRetry = std::chrono::milliseconds(200);
    options.longestRetry = std::chrono::milliseconds(2000);
    classroom::Sender sender(options);
    QObject::connect(&sender, &classroom::Sender::stateChanged, &app, [&](const classroom::ClassState &state) {
        if (state.kind == classroom::ClassState::Kind::UpToDate && state.answers == 0 && state.games == 0)
            app.exit(0);
    });
    QTimer::singleShot(240000, &app, [&] {
        std::fprintf(stderr, "%s: still not sent: %s\n", qPrintable(args[2]), qPrintable(sender.state().detail));
        app.exit(1);
    });
    sender.start();
    return app.exec();
}
