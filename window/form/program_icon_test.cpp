/*
 * Checks ProgramIcon against the PNGs in the icon folder: each row asks for a square picture and
 * names the side it must come back with, and a drawn size must also match its file pixel for
 * pixel.
 */
#include "program_icon.h"

#include <QIcon>
#include <QPixmap>
#include <QTest>

using window::ProgramIcon;

class ProgramIconTest : public QObject {
    Q_OBJECT

private slots:
    void programIconGivesEachDrawnSize_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("given");
        QTest::newRow("a drawn size") << 48 << 48;
        QTest::newRow("the smallest") << 16 << 16;
        QTest::newRow("the largest") << 256 << 256;
        QTest::newRow("between two, from the larger") << 24 << 24;
        QTest::newRow("beyond the largest") << 512 << 256;
    }

    void programIconGivesEachDrawnSize()
    {
        QFETCH(int, asked);
        QFETCH(int, given);
        const QIcon icon =
            ProgramIcon(QStringLiteral(HALVORA_ICON_FOLDER), QStringLiteral("apps/halvora.png"));
        // The order is that of the folder names sorted as text, so 128 comes before 16.
        QCOMPARE(icon.availableSizes(),
                 (QList<QSize>{
                     {128, 128},
                     {16,  16 },
                     {256, 256},
                     {32,  32 },
                     {48,  48 },
                     {64,  64 }
        }));
        const QPixmap picture = icon.pixmap(QSize(asked, asked));
        QCOMPARE(picture.size(), QSize(given, given));
        // A wholly transparent picture would pass the size check.
        QVERIFY(picture.toImage().pixelColor(given / 2, given / 2).alpha() > 0);
        if (asked == given && asked != 24) { // a drawn size comes as drawn, not scaled
            const QImage drawn(
                QStringLiteral(HALVORA_ICON_FOLDER "/%1x%1/apps/halvora.png").arg(asked));
            // The file goes through a pixmap too, so that both sides have had the same conversion
            // before they are compared.
            QCOMPARE(picture.toImage(), QPixmap::fromImage(drawn).toImage());
        }
    }
};

QTEST_MAIN(ProgramIconTest)
#include "program_icon_test.moc"
