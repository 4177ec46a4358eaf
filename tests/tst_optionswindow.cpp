// The card faces as the real window draws them, through the font substitutions.
#include "qt/fonts.h"
#include "qt/quizwindow.h"

#include <QAction>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTest>

using ui::MenuId;

class OptionsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ui::qt::installFontSubstitutions(); }

    void cardsShowTheSubstituteFaceWhole_data()
    {
        QTest::addColumn<MenuId>("command");
        QTest::addColumn<QString>("family");
        QTest::newRow("cursive: a brush script") << MenuId::Cursive << "Kaushan Script";
        QTest::newRow("capitals: a condensed sans") << MenuId::Capitals << "DejaVu Sans Condensed";
    }
    void cardsShowTheSubstituteFaceWhole()
    {
        QFETCH(MenuId, command);
        QFETCH(QString, family);
        ui::qt::QuizWindow window;
        window.show();
        window.action(MenuId::Start)->trigger();
        window.action(command)->trigger();
        auto *card = window.findChild<QWidget *>(QStringLiteral("Label1"));
        QVERIFY(card);
        QCOMPARE(QFontInfo(card->font()).family(), family);

        // A slanted last letter reaches past its advance; the card must still hold it.
        for (const QString &caption : {QStringLiteral("Colt"), QStringLiteral("Mouse"), QStringLiteral("Rabbit")}) {
            window.model().Label(1).setCaption(caption);
            window.sync();
            const QFontMetricsF metrics(card->font());
            const QRectF ink = metrics.boundingRect(caption);
            const qreal start = (card->width() - metrics.horizontalAdvance(caption)) / 2;
            QVERIFY2(start + ink.left() >= -0.5 && start + ink.right() <= card->width() + 0.5,
                     qPrintable(QStringLiteral("%1 is cut off").arg(caption)));
        }
    }
};

QTEST_MAIN(OptionsWindowTest)
#include "tst_optionswindow.moc"
