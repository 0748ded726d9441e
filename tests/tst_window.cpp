// The skinned main window: controls, shape, start-up, errors, dragging and closing.
#include "support/httpserver.h"
#include "support/tavikfixture.h"
#include "support/tempdir.h"
#include "ui/fittext.h"
#include "ui/frame/tframe1.h"
#include "ui/friend/tframe2.h"
#include "ui/lineslabel.h"
#include "ui/skin.h"
#include "ui/skinbackdrop.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <QWindow>
#include <cmath>

using namespace Qt::StringLiterals;

// Builds the real main window inside the test process and checks what it shows and what it asks of
// its surroundings. Most slots create an Observed, a TempDir and a TavikCore in that order, so the
// core is destroyed first, and then take the window from the core. start() is called only where a
// test needs the start-up itself or its effects. Observed tallies the requests to move the window
// and to quit, and the tests read it instead of watching for the effects. The drawing tests
// compare pixels, some of them on a skin picture or a label alone, without any window. A slot
// ending in _data supplies the rows for the slot of the same name.
class TestWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controls_data();
    void controls();
    void shapeFollowsSkin();
    void outsideTheSkinIsSeeThrough();
    void errorRedIsReadableOnTheSkin();
    void identityLineFits_data();
    void identityLineFits();
    void startUpReadsSettingsAndRoster();
    void startUpErrorIsShownAndWindowStillShows();
    void errorsAreRedUntilCleared();
    void dragging_data();
    void dragging();
    void closing();
    void skinIsDrawnForEveryScale_data();
    void skinIsDrawnForEveryScale();
    void bringingToFrontRestores_data();
    void bringingToFrontRestores();
    void textsOverTheSkinLookAsDrawnOnIt();
    void friendsLinesLookAsDrawnText_data();
    void friendsLinesLookAsDrawnText();
};

// A null text, QString(), and an empty one, u""_s, differ here: for a label the null text skips
// the text check, while the empty one demands that the label starts out empty.
void TestWindow::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    // An empty size means the control sizes itself to its text.
    QTest::newRow("Label1") << u"Label1"_s << u""_s << QRect(24, 112, 233, 177);
    QTest::newRow("Label2") << u"Label2"_s << u""_s << QRect(264, 80, 201, 209);
    QTest::newRow("Label3") << u"Label3"_s << u"Friends:"_s << QRect(264, 64, 0, 0);
    QTest::newRow("Label5") << u"Label5"_s << u"Status: "_s << QRect(24, 295, 222, 28);
    QTest::newRow("Button1") << u"Button1"_s << u"update"_s << QRect(24, 64, 72, 17);
    QTest::newRow("Button2") << u"Button2"_s << u"chat"_s << QRect(112, 64, 72, 17);
    QTest::newRow("SpeedButton1") << u"SpeedButton1"_s << u"config"_s << QRect(24, 88, 72, 17);
    QTest::newRow("SpeedButton2") << u"SpeedButton2"_s << u"friends"_s << QRect(112, 88, 72, 17);
    QTest::newRow("SpeedButton3") << u"SpeedButton3"_s << u"X"_s << QRect(200, 88, 17, 17);
    QTest::newRow("TFrame11") << u"TFrame11"_s << QString() << QRect(16, 112, 473, 177);
    QTest::newRow("TFrame21") << u"TFrame21"_s << QString() << QRect(16, 112, 473, 177);
    QTest::newRow("Image2") << u"Image2"_s << QString() << QRect(0, 0, 508, 324);
}

// The core is not started, so this checks the window as its constructor leaves it.
void TestWindow::controls() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    Observed observed;
    TempDir temp;
    TavikCore tavik(
        testServices(observed, temp.dir(), QUrl(u"http://127.0.0.1:9/chat/index.html"_s)));
    TTavik& window = *tavik.window();

    // The panels are built when first opened.
    if (name == u"TFrame11"_s) {
        QVERIFY(!window.findChild<QWidget*>(name));
        window.settingsPanel();
    } else if (name == u"TFrame21"_s) {
        QVERIFY(!window.findChild<QWidget*>(name));
        window.friendsPanel();
    }
    auto* widget = window.findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    // findChild() searches the whole tree, and names recur inside the panels: TFrame11 has a
    // Label1 of its own. The parent check makes sure that the widget found is the window's direct
    // child, which also makes its position comparable with the table's window coordinates.
    QCOMPARE(widget->parentWidget(), &window);
    QCOMPARE(widget->pos(), geometry.topLeft());
    if (!geometry.size().isEmpty())
        QCOMPARE(widget->size(), geometry.size());
    if (auto* label = qobject_cast<QLabel*>(widget); label && !text.isNull())
        QCOMPARE(label->text(), text);
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(button->text(), text);
    if (name.startsWith(u"TFrame"_s)) {
        QVERIFY(widget->isHidden());
        QCOMPARE(widget->palette().color(QPalette::Window), QColor(160, 160, 164));
    }
    // Without a focus policy, a click on one of these leaves the keyboard focus where it was, for
    // example in an edit of an open panel.
    if (name.startsWith(u"SpeedButton"_s))
        QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
    QCOMPARE(window.size(), QSize(508, 324));
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!(window.windowFlags() & Qt::WindowStaysOnTopHint));
}

// Checks the shape twice: first the started window's mask at known points and areas, then
// Skin::shapeMask() against a region built here pixel by pixel.
void TestWindow::shapeFollowsSkin() {
    const QImage skin = Skin::picture();
    QCOMPARE(skin.size(), QSize(508, 324));
    // The bottom left pixel defines the key colour. Pure blue is the second see-through colour, so
    // the key must differ from it, or the hole made below would only test the key again.
    const QColor key = skin.pixelColor(0, skin.height() - 1);
    QVERIFY(key != QColor(0, 0, 255));

    Observed observed;
    TempDir temp;
    TavikCore tavik(
        testServices(observed, temp.dir(), QUrl(u"http://127.0.0.1:9/chat/index.html"_s)));
    TTavik& window = *tavik.window();
    tavik.start();
    const QRegion shape = window.mask();
    // QRegion::contains(QRect) is already true for a partial overlap. The intersection equals the
    // rectangle only if the whole rectangle lies in the shape.
    const auto covers = [&shape](const QRect& rect) {
        return shape.intersected(rect) == QRegion(rect);
    };
    QVERIFY(!shape.contains(QPoint(0, 323))); // the key-coloured corner
    QVERIFY(!shape.contains(QPoint(507, 0)));
    QVERIFY(covers(QRect(16, 112, 473, 177))); // where the panels and texts lie
    // Spans the five buttons: from x 24 to the right edge of SpeedButton3 at 200 + 17 = 217, and
    // from y 64 to the bottom of the lower row at 88 + 17 = 105.
    QVERIFY(covers(QRect(24, 64, 193, 41)));   // the buttons
    QVERIFY(covers(QRect(24, 294, 460, 16)));  // the status and identity lines

    // A pure blue pixel inside the skin is see-through too.
    QImage holed = skin;
    holed.setPixelColor(100, 150, QColor(0, 0, 255));
    const QRegion holedShape = Skin::shapeMask(holed);
    QVERIFY(!holedShape.contains(QPoint(100, 150)));
    // The right-hand neighbour stays in the shape, so the hole is exactly as wide as the blue
    // pixel on that side.
    QVERIFY(holedShape.contains(QPoint(101, 150)));

    // Pixel for pixel, at every drawn scale: rows of the same runs are joined into bands, and
    // a band ends at a row that differs, the hole's row and the one after it too.
    for (const QImage& image : {skin, holed, Skin::picture(1.5), Skin::picture(3)}) {
        const QRegion drawn = Skin::shapeMask(image);
        // In RGB32 each pixel reads as fully opaque, as qRgb() values are, so the comparisons
        // below depend on the colour alone. The key is read anew from each image, at that image's
        // own bottom left corner.
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        const QRgb imageKey = rgb.pixel(0, rgb.height() - 1);
        QRegion union_;
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0, begin = -1; x <= rgb.width(); ++x) {
                // x runs one step past the last column, where the key colour stands in for a
                // pixel. That closes a run reaching the right edge: in a 508 pixel wide image, x =
                // 508 ends a run that includes column 507.
                const QRgb pixel = x < rgb.width() ? rgb.pixel(x, y) : imageKey;
                const bool kept = pixel != imageKey && pixel != qRgb(0, 0, 255);
                if (kept && begin < 0) {
                    begin = x;
                } else if (!kept && begin >= 0) {
                    // The run covers begin up to x - 1. With begin = 3 and x = 7 it is four pixels
                    // wide, columns 3 to 6.
                    union_ += QRect(begin, y, x - begin, 1);
                    begin = -1;
                }
            }
        // The exclusive or holds the pixels that are in just one of the two regions, so it is
        // empty only when both cover the same pixels.
        QVERIFY((drawn ^ union_).isEmpty());
        // The paints are clipped to it: no more rectangles than the union of the pixels has.
        QCOMPARE(drawn.rectCount(), union_.rectCount());
    }
}

void TestWindow::outsideTheSkinIsSeeThrough() {
    Observed observed;
    TempDir temp;
    TavikCore tavik(
        testServices(observed, temp.dir(), QUrl(u"http://127.0.0.1:9/chat/index.html"_s)));
    TTavik& window = *tavik.window();
    tavik.start();
    QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
    const QImage shot = window.grab().toImage();
    const QRegion shape = Skin::shapeMask(Skin::picture());
    for (const QPoint& point : {QPoint(0, 323), QPoint(507, 0), QPoint(300, 10), QPoint(2, 2)}) {
        // Proves first that the point lies outside the shape. If the skin's outline changes, the
        // test fails here and shows that the points need choosing again, not that the painting
        // broke.
        QVERIFY(!shape.contains(point));
        QCOMPARE(qAlpha(shot.pixel(point)), 0);
    }
    for (const QPoint& point : {QPoint(250, 200), QPoint(30, 20), QPoint(480, 60)})
        QCOMPARE(qAlpha(shot.pixel(point)), 255);
}

namespace {

// WCAG relative luminance and contrast ratio.
double luminance(const QColor& colour) {
    // Turns a gamma-encoded channel from 0 to 1 into linear light; 0 stays 0 and 1 stays 1. The
    // three weights add up to 1, so white has luminance 1 and pure red 0.2126.
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// The order of the colours does not matter. Equal colours give 1, and black on white gives 1.05 /
// 0.05 = 21, the greatest ratio possible.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

void TestWindow::errorRedIsReadableOnTheSkin() {
    const QColor red = TTavik::ErrorColour;
    // The colour must be plainly red and not merely light or dark: with a red channel of 200,
    // green and blue must each stay below 100.
    QVERIFY(red.red() > 2 * red.green() && red.red() > 2 * red.blue());
    // Against the lightest skin pixel behind the status line's two rows of text.
    const QImage skin = Skin::picture();
    const QRegion shape = Skin::shapeMask(skin);
    // Starts above the greatest possible ratio, 21, so the first skin pixel examined replaces it.
    double worst = 100;
    // Columns 24 to 245 are the width of Label5, 222 pixels from x 24. Pixels outside the shape
    // are skipped, since they are see-through and never lie behind the text as skin.
    for (int y = 295; y < 319; ++y)
        for (int x = 24; x < 246; ++x)
            if (shape.contains(QPoint(x, y)))
                worst = std::min(worst, contrast(red, skin.pixelColor(x, y)));
    QVERIFY2(worst >= 4.5, QByteArray::number(worst));
}

void TestWindow::identityLineFits_data() {
    QTest::addColumn<QString>("userName");
    // The only row whose text must appear in full; the test lets the others be shortened, as their
    // width depends on the font in use.
    QTest::newRow("short") << u"kim"_s;
    QTest::newRow("ten characters") << u"annabellaX"_s;
    QTest::newRow("32 wide letters") << QString(32, u'W');
    QTest::newRow("32 characters") << u"a.very.long.login.name.for.tavik"_s;
}

void TestWindow::identityLineFits() {
    QFETCH(QString, userName);
    Observed observed;
    TempDir temp;
    TavikCore tavik(testServices(observed, temp.dir(), QUrl(u"http://127.0.0.1:9/chat/index.html"_s),
                               userName));
    TTavik& window = *tavik.window();
    tavik.start();
    const QString whole = userName + u"  --  v1.10  -  test credit"_s;
    QLabel* line = window.Label4;
    // Measured with the label's own font against the room inside its margins, so text that would
    // be clipped at the label's edge fails even if the label itself lies within the window.
    QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->contentsRect().width());
    QVERIFY(line->geometry().right() < 490);
    // Either outcome is right as long as it is consistent: the whole text with no tooltip, or a
    // text ending in an ellipsis with the whole one in the tooltip.
    if (line->text() == whole) {
        QVERIFY(line->toolTip().isEmpty());
    } else {
        QVERIFY2(line->text().endsWith(u"…"_s), qPrintable(line->text()));
        QCOMPARE(line->toolTip(), whole);
    }
    // Holds for shortened texts too, so a screen reader is given the full line.
    QCOMPARE(line->accessibleName(), whole);
    if (userName == u"kim"_s)
        QCOMPARE(line->text(), whole);
}

void TestWindow::startUpReadsSettingsAndRoster() {
    Observed observed;
    TempDir temp;
    temp.write(u"friends.txt"_s, "anna\r\nbob\r\n");
    // The link file is found by the user name, kim, which is passed to testServices() below. The
    // line ends in both files must not reach the link or the roster names.
    temp.write(u"kim.url"_s, "http://chat.example/kim\r\n");
    HttpServer server;
    server.setPresence(u"/chat/index.html"_s, "Online now: 0</font>");
    TavikCore tavik(testServices(observed, temp.dir(), server.url(u"/chat/index.html"_s), u"kim"_s));
    TTavik& window = *tavik.window();
    // Only overrides a virtual function, so it needs no Q_OBJECT. Returning false lets the event
    // go on to the widget, which still paints.
    struct PaintWatch : QObject {
        bool painted = false;
        bool eventFilter(QObject*, QEvent* event) override {
            painted = painted || event->type() == QEvent::Paint;
            return false;
        }
    } watch;
    // Installed before start(), so that the first paint cannot slip by unseen.
    window.Image2->installEventFilter(&watch);

    tavik.start();
    // The first poll waits for the first paint.
    QVERIFY(!tavik.polling());
    // A fast poll could begin and end between two checks of polling(). A request that has reached
    // the server proves just as well that it began.
    QTRY_VERIFY(tavik.polling() || !server.requests().isEmpty());
    QVERIFY(watch.painted);

    QVERIFY(window.isVisible());
    QCOMPARE(tavik.settings().UserName, u"kim"_s);
    QCOMPARE(tavik.settings().Destination, u"not used"_s);
    QCOMPARE(tavik.settings().ChatLink, u"http://chat.example/kim"_s);
    QCOMPARE(window.Label4->text(), u"kim  --  v1.10  -  test credit"_s);
    QCOMPARE(tavik.presence().roster().names(), (QStringList{u"anna"_s, u"bob"_s}));
    QVERIFY(window.Timer1->isActive());
    // One minute in milliseconds. The timer's next poll is thus far off, and the single request
    // expected below is the start-up's own.
    QCOMPARE(window.Timer1->interval(), 60000);
    // The first poll runs at start-up.
    QTRY_COMPARE(server.requests().size(), 1);
    QTRY_COMPARE(window.Label5->text(), u"Status: OK"_s);
}

// Makes the start-up fail at creating friends.txt and checks what must still happen: the window
// shows, the identity line is filled in and the timer runs.
void TestWindow::startUpErrorIsShownAndWindowStillShows() {
    Observed observed;
    TempDir temp;
    HttpServer server;
    // A working directory that cannot take the new friends file.
    const QDir gone(temp.path(u"removed"_s));
    TavikCore tavik(testServices(observed, gone, server.url(u"/chat/index.html"_s)));
    TTavik& window = *tavik.window();

    tavik.start();

    QVERIFY(window.isVisible());
    QVERIFY2(window.Label5->text().startsWith(u"Status: Cannot create friends.txt: "_s),
             qPrintable(window.Label5->text()));
    // Something must follow the prefix, namely the reason for the failure. Its wording is left
    // open, since it can differ between systems.
    QVERIFY(window.Label5->text().size() > u"Status: Cannot create friends.txt: "_s.size());
    QCOMPARE(window.Label5->palette().color(QPalette::WindowText), TTavik::ErrorColour);
    QCOMPARE(window.Label4->text(), u"anna  --  v1.10  -  test credit"_s);
    QVERIFY(window.Timer1->isActive());
    // The rest of the start-up, the first poll included, is skipped: neither the first paint nor
    // the fallback after it starts one.
    QTest::qWait(TTavik::FirstPaintFallbackMs + 500);
    QCOMPARE(server.requests().size(), 0);
}

void TestWindow::errorsAreRedUntilCleared() {
    Observed observed;
    TempDir temp;
    TavikCore tavik(
        testServices(observed, temp.dir(), QUrl(u"http://127.0.0.1:9/chat/index.html"_s)));
    TTavik& window = *tavik.window();
    // Called without start(): reporting an error does not depend on the start-up having run. The
    // second message must replace the first, not be appended to it.
    window.MyExceptionHandler(u"Something broke"_s);
    QCOMPARE(window.Label5->text(), u"Status: Something broke"_s);
    QCOMPARE(window.Label5->palette().color(QPalette::WindowText), TTavik::ErrorColour);
    window.MyExceptionHandler(u"Another"_s);
    QCOMPARE(window.Label5->text(), u"Status: Another"_s);
}

void TestWindow::dragging_data() {
    // Object names from the window downwards, separated by slashes: TFrame21/Edit1 is the Edit1
    // directly inside TFrame21.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("moves");
    // Counted from the control's own top left corner; (-1, -1) stands for its centre.
    QTest::addColumn<QPoint>("at");
    // The picture's centre would not do: (253, 161) lies under Label1, which spans x 24 to 256 and
    // y 112 to 288, so the press would go to the label.
    QTest::newRow("skin") << u"Image2"_s << true << QPoint(480, 60);
    QTest::newRow("summary text") << u"Label1"_s << true << QPoint(-1, -1);
    QTest::newRow("friends text") << u"Label2"_s << true << QPoint(20, 10);
    QTest::newRow("friends caption") << u"Label3"_s << true << QPoint(-1, -1);
    QTest::newRow("settings panel background") << u"TFrame11"_s << true << QPoint(5, 5);
    QTest::newRow("friends panel background") << u"TFrame21"_s << true << QPoint(300, 120);
    QTest::newRow("identity line") << u"Label4"_s << false << QPoint(-1, -1);
    QTest::newRow("status line") << u"Label5"_s << false << QPoint(-1, -1);
    QTest::newRow("update button") << u"Button1"_s << false << QPoint(-1, -1);
    QTest::newRow("close button") << u"SpeedButton3"_s << false << QPoint(-1, -1);
    QTest::newRow("label inside settings panel") << u"TFrame11/Label1"_s << false << QPoint(-1, -1);
    QTest::newRow("edit inside friends panel") << u"TFrame21/Edit1"_s << false << QPoint(-1, -1);
}

// Sends one press with several moves, then a second press, and counts after each stage how often
// the window asked to be moved. Controls that must not drag go through the same steps with all
// counts at zero.
void TestWindow::dragging() {
    QFETCH(QString, path);
    QFETCH(bool, moves);
    QFETCH(QPoint, at);
    Observed observed;
    TempDir temp;
    TavikCore tavik(
        testServices(observed, temp.dir(), QUrl(u"http://127.0.0.1:9/chat/index.html"_s)));
    TTavik& window = *tavik.window();
    tavik.start();
    // A panel must be opened before the lookup below, because it does not exist until then, and it
    // must be visible to receive the mouse.
    if (path.startsWith(u"TFrame11"_s))
        window.ChangeUserClick();
    if (path.startsWith(u"TFrame21"_s))
        window.ChangeFriends();

    // Steps down one level per name and looks at direct children only. A search of the whole tree
    // could confuse the window's Label1 with the one in TFrame11.
    QWidget* target = &window;
    for (const QString& name : path.split(u'/'))
        target = target->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(target);
    // A point of the control that nothing else covers.
    if (at == QPoint(-1, -1))
        at = target->rect().center();

    // Counts the releases the target gets, the dragger's own among them.
    struct ReleaseCounter : QObject {
        int releases = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            releases += event->type() == QEvent::MouseButtonRelease;
            return false;
        }
    } counter;
    target->installEventFilter(&counter);
    // Through the window, as the window system delivers them; QTest keeps the button down from
    // press to release, as Qt does when the window manager swallows the release.
    QWindow* handle = window.windowHandle();
    QVERIFY(handle);
    // The offset counts from the pressed point, so {20, 5} is 20 pixels right of it and 5 below.
    // The position is mapped to the window, which then finds the control underneath by itself.
    const auto send = [&](QEvent::Type type, QPoint offset) {
        const QPoint pos = target->mapTo(&window, at + offset);
        if (type == QEvent::MouseButtonPress)
            QTest::mousePress(handle, Qt::LeftButton, {}, pos);
        else if (type == QEvent::MouseButtonRelease)
            QTest::mouseRelease(handle, Qt::LeftButton, {}, pos);
        else
            QTest::mouseMove(handle, pos);
    };

    // A move with no button down must do nothing.
    send(QEvent::MouseMove, {});
    QCOMPARE(observed.moves, 0);
    send(QEvent::MouseButtonPress, {});
    send(QEvent::MouseMove, {1, 0});
    QCOMPARE(observed.moves, 0); // a click stays a click until the pointer really moves
    send(QEvent::MouseMove, {20, 5});
    QCOMPARE(observed.moves, moves ? 1 : 0);
    // The test has not released the button yet. The release counted here comes from the dragger,
    // which ends the press for the control when the move begins. A control that does not drag gets
    // none.
    QCOMPARE(counter.releases, moves ? 1 : 0);
    // The window manager holds the pointer now; Qt may still believe the button is down.
    send(QEvent::MouseMove, {40, 5});
    send(QEvent::MouseMove, {60, 5});
    QCOMPARE(observed.moves, moves ? 1 : 0);
    send(QEvent::MouseButtonRelease, {60, 5});

    // Each new press may move the window once more.
    send(QEvent::MouseButtonPress, {});
    send(QEvent::MouseMove, {20, 5});
    QCOMPARE(observed.moves, moves ? 2 : 0);
    send(QEvent::MouseButtonRelease, {20, 5});
}

// Closes the window in two ways, by its X button and by close(), and expects each to ask to quit
// once.
void TestWindow::closing() {
    Observed observed;
    TempDir temp;
    temp.write(u"friends.txt"_s, "anna\r\n");
    TavikCore tavik(
        testServices(observed, temp.dir(), QUrl(u"http://127.0.0.1:9/chat/index.html"_s)));
    TTavik& window = *tavik.window();
    tavik.start();
    // Leaves a change pending in the open friends panel, so that the check of friends.txt at the
    // end has something that could have been written.
    window.ChangeFriends();
    window.TFrame21->Edit1->setText(u"unsaved"_s);
    window.TFrame21->Button3->click();

    QTest::mouseClick(window.SpeedButton3, Qt::LeftButton);
    QCOMPARE(observed.quits, 1);
    QVERIFY(!window.isVisible());
    // The click has hidden the window. It is shown again so that close() acts on a visible window,
    // as when the window manager closes it.
    window.show();
    QVERIFY(window.close());
    QCOMPARE(observed.quits, 2);
    // Nothing is saved on the way out.
    QCOMPARE(temp.read(u"friends.txt"_s), QByteArray("anna\r\n"));
}

void TestWindow::skinIsDrawnForEveryScale_data() {
    QTest::addColumn<qreal>("scale");
    for (qreal scale : {1.0, 1.25, 1.5, 2.0, 3.0})
        QTest::addRow("%g", scale) << scale;
}

// At every scale a desktop uses, the picture is drawn at that scale, and every device pixel of
// the window's shape (scaled from the skin at 1, as Qt does) is an opaque pixel of the skin:
// none is see-through (black without a compositor) or in the key colour. Nothing is drawn more
// than a pixel beyond the shape.
void TestWindow::skinIsDrawnForEveryScale() {
    QFETCH(qreal, scale);
    const QImage skin = Skin::picture();
    const QColor key = skin.pixelColor(0, skin.height() - 1);
    const QImage picture = Skin::withTransparentOutside(Skin::picture(scale));
    QCOMPARE(picture.devicePixelRatio(), scale);
    // At scale 1.25 the picture is 635 by 405 pixels.
    QCOMPARE(picture.size(), QSize(qRound(508 * scale), qRound(324 * scale)));

    const QRegion scaledShape = QTransform::fromScale(scale, scale).map(Skin::shapeMask(skin));
    // The region is painted into an image once, white inside and black outside, so the loop below
    // can look up each pixel directly instead of searching the region. At scale 3 there are nearly
    // 1.5 million pixels.
    QImage shape(picture.size(), QImage::Format_Grayscale8);
    // A new QImage holds arbitrary data, so the outside has to be set to black before the inside
    // is painted.
    shape.fill(0);
    QPainter painter(&shape);
    painter.setClipRegion(scaledShape);
    painter.fillRect(shape.rect(), Qt::white);
    painter.end();
    int uncovered = 0;
    // Counts drawn pixels whose 3 by 3 surroundings do not touch the shape. If the shape's last
    // column is 10, a pixel at 11 is allowed, as its square starts at 10; one at 12 is counted, as
    // its square starts at 11.
    int beyond = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (qGray(shape.pixel(x, y)) > 0)
                uncovered += qAlpha(pixel) != 255 || QColor(pixel).rgb() == key.rgb();
            else if (qAlpha(pixel) != 0)
                beyond += !scaledShape.intersects(QRect(x - 1, y - 1, 3, 3));
        }
    }
    QCOMPARE(uncovered, 0);
    QCOMPARE(beyond, 0);
}

void TestWindow::bringingToFrontRestores_data() {
    QTest::addColumn<bool>("minimised");
    QTest::newRow("minimised window") << true;
    QTest::newRow("hidden window (in the tray)") << false;
}

void TestWindow::bringingToFrontRestores() {
    QFETCH(bool, minimised);
    Observed observed;
    TempDir temp;
    HttpServer server;
    TavikCore tavik(testServices(observed, temp.dir(), server.url(u"/chat/index.html"_s)));
    TTavik& window = *tavik.window();
    tavik.start();
    // The window must really be on the screen first, so that minimising or hiding it is a true
    // change of state to be undone.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (minimised)
        window.showMinimized();
    else
        window.hide();
    // What a second start does, through the first one's socket.
    window.bringToFront("token");
    QVERIFY(window.isVisible());
    // Checked besides isVisible(), because Qt counts a minimised window as visible.
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));
}

namespace {

// The pixels of two pictures that differ, as "(x,y) #argb #argb" for the first few.
QString differences(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size())
        return u"sizes differ"_s;
    QStringList found;
    // Counts every differing pixel but describes only the first five: with twelve differences the
    // text says 12 and lists five. The increment stands behind the comparison, so equal pixels do
    // not count.
    qsizetype count = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y) && count++ < 5)
                found.append(u"(%1,%2) #%3 #%4"_s.arg(x)
                                 .arg(y)
                                 .arg(actual.pixel(x, y), 8, 16, QChar(u'0'))
                                 .arg(expected.pixel(x, y), 8, 16, QChar(u'0')));
    return count == 0 ? QString() : u"%1 pixels differ: "_s.arg(count) + found.join(u", "_s);
}

} // namespace

// The texts and buttons paint a copy of the skin's pixels under themselves; the window looks the
// same as with the skin beneath them blended by Qt. Run at other scales with QT_SCALE_FACTOR.
void TestWindow::textsOverTheSkinLookAsDrawnOnIt() {
    Observed observed;
    TempDir temp;
    temp.write(u"friends.txt"_s, "anna\r\nbob\r\n");
    HttpServer server;
    server.setPresence(u"/chat/index.html"_s, "Online now: 3 | anna | bob | chris");
    TavikCore tavik(testServices(observed, temp.dir(), server.url(u"/chat/index.html"_s)));
    TTavik& window = *tavik.window();
    // The poll fills the summary and friends texts, so there is text to compare. That both are
    // filled is checked further down.
    QVERIFY(pollAndWait(tavik, server));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A pressed button and a hovered one are drawn too.
    window.Button1->setDown(true);
    window.SpeedButton2->setDown(true);
    const QImage covered = window.grab().toImage();

    auto* backdrop = window.findChild<SkinBackdrop*>();
    QVERIFY(backdrop);
    const QList<QWidget*> over{window.Label1,       window.Label2,       window.Label4,
                               window.Label5,       window.Button1,      window.Button2,
                               window.SpeedButton1, window.SpeedButton2, window.SpeedButton3};
    // The attribute shows that the widget really was painting its own copy of the skin in the
    // first picture. uncover() then hands the background back to Qt, and the second picture is
    // taken that way.
    for (QWidget* widget : over) {
        QVERIFY2(widget->testAttribute(Qt::WA_OpaquePaintEvent), qPrintable(widget->objectName()));
        backdrop->uncover(widget);
        QVERIFY(!widget->testAttribute(Qt::WA_OpaquePaintEvent));
    }
    const QImage blended = window.grab().toImage();
    QVERIFY(!window.Label1->text().isEmpty() && !window.Label2->text().isEmpty());
    const QString differ = differences(covered, blended);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
}

void TestWindow::friendsLinesLookAsDrawnText_data() {
    QTest::addColumn<qreal>("scale");
    for (qreal scale : {1.0, 1.25, 1.5, 2.0})
        QTest::addRow("%g", scale) << scale;
}

// The friends list keeps each line's layout; the rows look as QPainter::drawText() drew them.
void TestWindow::friendsLinesLookAsDrawnText() {
    QFETCH(qreal, scale);
    LinesLabel label;
    QFont font(u"DejaVu Sans"_s);
    // A size in pixels, not points, keeps the text the same height whatever the screen's
    // resolution.
    font.setPixelSize(15);
    font.setBold(true);
    label.setFont(font);
    label.setGeometry(0, 0, 201, 209);
    // The rows start 30 pixels down; the expected drawing below uses the same offset.
    label.setContentsMargins(0, 30, 0, 0);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, TTavik::FriendsColour);
    label.setPalette(palette);
    // Accents, right-to-left words mixed with Latin letters and digits, and a wide line: cases
    // where a kept layout could place or cut glyphs differently from drawText().
    const QStringList lines{u"anna"_s,
                            u"Ünïcødé ßtraße"_s,
                            u"\u05E9\u05DC\u05D5\u05DD abc"_s,
                            u"\u0645\u0631\u062D\u0628\u0627 1 2"_s,
                            u"wide WWWWWWWWWWWWWWWWWWW"_s,
                            u"+12 more"_s};
    label.setLines(lines);

    // The size is rounded to whole device pixels: 201 by 209 at scale 1.25 gives 251 by 261. With
    // the ratio set, both pictures are painted in the label's own coordinates.
    QImage actual(QSize(201, 209) * scale, QImage::Format_ARGB32_Premultiplied);
    actual.setDevicePixelRatio(scale);
    actual.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the label's background out, so only the
    // text lands on the transparent image, as in the expected picture.
    label.render(&actual, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage expected(actual.size(), QImage::Format_ARGB32_Premultiplied);
    expected.setDevicePixelRatio(scale);
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    // As a painter on the label: its font, colour and direction.
    painter.setFont(font);
    painter.setPen(TTavik::FriendsColour);
    // Qt mirrors AlignLeft in a right-to-left layout, so the painter must share the label's
    // direction or the rows would sit on opposite sides.
    painter.setLayoutDirection(label.layoutDirection());
    // The same row height the expected lines are spaced by: with rows of 18 pixels, the third
    // would start at 30 + 2 * 18 = 66.
    const int row = FitText::rowHeight(font);
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(QRect(0, 30 + int(i) * row, 201, row),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, lines[i]);
    painter.end();
    const QString differ = differences(actual, expected);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
}

// Creates a QApplication, which widgets need, before the slots run.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
