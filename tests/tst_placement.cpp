// Where the window goes on screens of every size: its designed place where it fits, moved in
// where it does not.
#include "ui/placement.h"

#include <QTest>

namespace {

// The window's size and its designed place.
const QSize Window(508, 324);
const QPoint Designed(225, 226);

} // namespace

class TestPlacement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowStaysOnTheScreen_data();
    void windowStaysOnTheScreen();
};

void TestPlacement::windowStaysOnTheScreen_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("placed");
    QTest::newRow("1024x768: as designed") << QRect(0, 0, 1024, 768) << Window << Designed;
    // 225 + 508 = 733 and 226 + 324 = 550, so both edges still lie inside 800 by 600.
    QTest::newRow("800x600: as designed, just") << QRect(0, 0, 800, 600) << Window << Designed;
    // 640 - 508 = 132 and 480 - 324 = 156.
    QTest::newRow("640x480: moved in both ways")
        << QRect(0, 0, 640, 480) << Window << QPoint(132, 156);
    // The area ends at 30 + 450 = 480, so y is 156 again.
    QTest::newRow("640x480 under a top panel of 30")
        << QRect(0, 30, 640, 450) << Window << QPoint(132, 156);
    QTest::newRow("640x480 above a bottom panel of 40")
        << QRect(0, 0, 640, 440) << Window << QPoint(132, 116);
    // 225 lies left of this screen, so x becomes its left edge; y fits and stays.
    QTest::newRow("a second screen to the right: moved onto it")
        << QRect(1920, 0, 1280, 1024) << Window << QPoint(1920, 226);
    // Its right and bottom edges are both at 0, so the window goes to 0 - 508 and 0 - 324.
    QTest::newRow("a screen above and left of the first")
        << QRect(-1024, -768, 1024, 768) << Window << QPoint(-508, -324);
    // Moving the right edge in would give x = 410 - 508 = -98; the left edge wins.
    QTest::newRow("a screen smaller than the window: its top left corner shows")
        << QRect(10, 20, 400, 300) << Window << QPoint(10, 20);
    QTest::newRow("as wide as the window") << QRect(0, 0, 508, 800) << Window << QPoint(0, 226);
}

void TestPlacement::windowStaysOnTheScreen() {
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    QFETCH(QPoint, placed);
    QCOMPARE(placeWithin(available, size, Designed), placed);
}

QTEST_GUILESS_MAIN(TestPlacement)
#include "tst_placement.moc"
