// The friends panel, the settings panel and the "chat" button.
#include "support/tavikfixture.h"
#include "support/tempdir.h"
#include "support/urlcatcher.h"
#include "ui/frame/tframe1.h"
#include "ui/friend/tframe2.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// The files the panels write, without the history the window keeps beside them.
QStringList savedFiles(const TempDir& temp) {
    // Matching by prefix also drops names that only begin with history.sqlite, such as
    // history.sqlite.corrupt- files, so a test can compare the rest with an exact list.
    QStringList files = temp.entries();
    files.removeIf([](const QString& name) { return name.startsWith(u"history.sqlite"_s); });
    return files;
}

const QUrl ChatPage(u"http://127.0.0.1:9/chat/index.html"_s);

// A started window whose first poll fails quietly against a closed port.
struct Session {
    explicit Session(const QByteArray& friends = "anna\r\nbob\r\n",
                     const QString& login = u"anna"_s) {
        temp.write(u"friends.txt"_s, friends);
        tavik = std::make_unique<TavikCore>(testServices(observed, temp.dir(), ChatPage, login));
        window = tavik->window();
        tavik->start();
        // Until the first poll reports, the status line ends in ": " with nothing after it.
        // Waiting for that report runs the event loop and keeps a late poll result from
        // overwriting a status that a test compares afterwards.
        QTRY_VERIFY(!window->Label5->text().endsWith(u": "_s));
    }

    // Gives the list as shown, one "name=status" text per row, for example "anna=off". It reads
    // TFrame21 directly, so the friends panel must have been opened first.
    QStringList rows() const {
        QStringList result;
        QTreeWidget* list = window->TFrame21->ListView1;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            result.append(list->topLevelItem(i)->text(0) + u'=' + list->topLevelItem(i)->text(1));
        return result;
    }

    // Goes through the panel as a user would. The click on SpeedButton1 comes first because
    // opening fills the boxes, which would replace any text set earlier.
    void saveSettings(const QString& user, const QString& destination, const QString& link) {
        window->SpeedButton1->click();
        window->TFrame11->Edit1->setText(user);
        window->TFrame11->Edit2->setText(destination);
        window->TFrame11->Edit3->setText(link);
        window->TFrame11->Button1->click();
    }

    // observed and temp are declared before tavik so that they are destroyed after it: the core
    // was built on both of them. window is borrowed from tavik and must not be used once tavik is
    // gone.
    Observed observed;
    TempDir temp;
    std::unique_ptr<TavikCore> tavik;
    TTavik* window = nullptr;
};

// The next control that Tab reaches.
QWidget* nextTab(QWidget* widget) {
    // The focus chain is a ring, so the walk ends at the widget itself when no other control takes
    // Tab. A label with Qt::NoFocus is passed over, and so is a control that takes focus by click
    // alone. Visibility is not looked at.
    QWidget* next = widget->nextInFocusChain();
    while (next != widget && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    return next;
}

} // namespace

// Each test builds its own Session, hence its own folder, window and roster, so no test relies on
// what another left behind. A slot ending in _data fills the rows for the test of the same name,
// which then runs once per row.
class TestPanels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void friendsPanelLayout();
    void openingTwiceRebuildsWithoutDuplicates();
    void addingAppendsAsTypedAndKeepsPanelOpen();
    void saveWritesRosterAndHidesPanels();
    void failedSaveKeepsPanelAndOldFile();
    void panelsSwapAndCancel();

    void settingsPanelLayout();
    void openingRereadsLinkFile();
    void saveOrder_data();
    void saveOrder();
    void unsafeUserNameWritesNothing();
    void savingUnchangedSettingsRewritesNothing();

    void chatButtonOpensLink_data();
    void chatButtonOpensLink();
    void pastedLineBreaksBecomeSpaces_data();
    void pastedLineBreaksBecomeSpaces();
};

void TestPanels::friendsPanelLayout() {
    Session s;
    TFrame2* panel = s.window->friendsPanel();
    const struct {
        QWidget* widget;
        QRect geometry;
    } controls[] = {
        {panel->friends, {16, 8, 41, 17}},       {panel->ListView1, {16, 24, 250, 145}},
        {panel->StaticText1, {288, 24, 78, 17}}, {panel->Edit1, {288, 40, 121, 21}},
        {panel->Button3, {288, 72, 75, 25}},     {panel->Button1, {288, 136, 75, 25}},
        {panel->Button2, {376, 136, 75, 25}},
    };
    // Captions may grow to fit this system's font; nothing else moves or grows.
    for (const auto& control : controls) {
        QCOMPARE(control.widget->pos(), control.geometry.topLeft());
        QCOMPARE(control.widget->height(), control.geometry.height());
        if (qobject_cast<QLabel*>(control.widget))
            QVERIFY(control.widget->width() >=
                    std::max(control.geometry.width(), control.widget->sizeHint().width()));
        else
            QCOMPARE(control.widget->width(), control.geometry.width());
    }
    QCOMPARE(panel->friends->text(), u"Friends:"_s);
    QCOMPARE(panel->StaticText1->text(), u"Add new friend:"_s);
    QCOMPARE(panel->Button3->text(), u"Add"_s);
    QCOMPARE(panel->Button1->text(), u"Save to file"_s);
    QCOMPARE(panel->Button2->text(), u"Cancel"_s);
    QCOMPARE(panel->ListView1->headerItem()->text(0), u"Name"_s);
    QCOMPARE(panel->ListView1->headerItem()->text(1), u"Status"_s);
    QCOMPARE(panel->ListView1->header()->sectionSize(0), 195);
    QCOMPARE(panel->ListView1->header()->sectionSize(1), 50);
    // The name column stays between 80 and 195 pixels. Asking for 400 leaves it at 195, which with
    // the 50 of the status column makes 245 and fits the list's 250; asking for 10 gives 80.
    panel->ListView1->header()->resizeSection(0, 400);
    QCOMPARE(panel->ListView1->header()->sectionSize(0), 195);
    panel->ListView1->header()->resizeSection(0, 10);
    QCOMPARE(panel->ListView1->header()->sectionSize(0), 80);
    QCOMPARE(panel->Edit1->accessibleName(), u"Add new friend"_s);

    QCOMPARE(nextTab(panel->ListView1), panel->Button1);
    QCOMPARE(nextTab(panel->Button1), panel->Button2);
    QCOMPARE(nextTab(panel->Button2), panel->Edit1);
    QCOMPARE(nextTab(panel->Edit1), panel->Button3);
}

void TestPanels::openingTwiceRebuildsWithoutDuplicates() {
    // A name that is in the file twice is kept twice; what must not double is the list itself. If
    // opening appended without clearing, the second click would show six rows instead of three.
    Session s("anna\r\nbob\r\nanna\r\n");
    s.window->SpeedButton2->click();
    QVERIFY(s.window->TFrame21->isVisible());
    QCOMPARE(s.rows(), (QStringList{u"anna=off"_s, u"bob=off"_s, u"anna=off"_s}));
    s.window->SpeedButton2->click();
    QCOMPARE(s.rows(), (QStringList{u"anna=off"_s, u"bob=off"_s, u"anna=off"_s}));
}

void TestPanels::addingAppendsAsTypedAndKeepsPanelOpen() {
    Session s;
    s.window->SpeedButton2->click();
    TFrame2* panel = s.window->friendsPanel();
    for (const QString& name : {u" Chris "_s, u""_s, u"anna"_s}) {
        panel->Edit1->setText(name);
        panel->Button3->click();
        QCOMPARE(panel->Edit1->text(), u""_s);
        QVERIFY(panel->isVisible());
    }
    QCOMPARE(s.rows(), (QStringList{u"anna=off"_s, u"bob=off"_s, u" Chris =off"_s, u"=off"_s,
                                    u"anna=off"_s}));
    // The roster changes with each click on "Add", ahead of any save, so the list and the roster
    // hold the same five names here.
    QCOMPARE(s.tavik->presence().roster().names(),
             (QStringList{u"anna"_s, u"bob"_s, u" Chris "_s, u""_s, u"anna"_s}));
    // Nothing is written until "Save to file".
    QCOMPARE(s.temp.read(u"friends.txt"_s), QByteArray("anna\r\nbob\r\n"));
}

void TestPanels::saveWritesRosterAndHidesPanels() {
    Session s;
    s.window->SpeedButton2->click();
    s.window->TFrame21->Edit1->setText(u"jörg"_s);
    s.window->TFrame21->Button3->click();
    s.window->TFrame21->Button3->click(); // an empty name
    s.window->TFrame21->Button1->click();

    // Names are written in UTF-8 with CR LF after each, so ö becomes C3 B6 and the empty name
    // leaves a bare CR LF at the end. The escape \xB6 stops before r only because r is no hex
    // digit; a letter from a to f there would need the literal split.
    QCOMPARE(s.temp.read(u"friends.txt"_s), QByteArray("anna\r\nbob\r\nj\xC3\xB6rg\r\n\r\n"));
    QVERIFY(s.window->TFrame21->isHidden());
    QVERIFY(!s.window->TFrame11 || s.window->TFrame11->isHidden());
}

void TestPanels::failedSaveKeepsPanelAndOldFile() {
    Session s;
    s.window->SpeedButton2->click();
    // The file to be written is 313 bytes: 11 for anna and bob with their line ends, 300 for the
    // new name and 2 for its own line end. That is well over the limit of 100 set below, so the
    // write cannot finish.
    s.window->TFrame21->Edit1->setText(QString(300, u'z'));
    s.window->TFrame21->Button3->click();
    if (!FileSizeLimit::Supported)
        QSKIP("a write cannot be made to fail half-way here: no per-process file size limit");
    {
        FileSizeLimit limit(100);
        s.window->TFrame21->Button1->click();
    }
    QVERIFY2(s.window->Label5->text().startsWith(u"Status: Cannot write friends.txt: "_s),
             qPrintable(s.window->Label5->text()));
    QCOMPARE(s.window->Label5->palette().color(QPalette::WindowText), TTavik::ErrorColour);
    QVERIFY(s.window->TFrame21->isVisible());
    QCOMPARE(s.temp.read(u"friends.txt"_s), QByteArray("anna\r\nbob\r\n"));
    QCOMPARE(savedFiles(s.temp), QStringList{u"friends.txt"_s});
}

void TestPanels::panelsSwapAndCancel() {
    Session s;
    TFrame1* settings = s.window->settingsPanel();
    TFrame2* friends = s.window->friendsPanel();
    s.window->SpeedButton2->click();
    QVERIFY(friends->isVisible() && settings->isHidden());
    s.window->SpeedButton1->click();
    QVERIFY(settings->isVisible() && friends->isHidden());
    settings->Button2->click();
    QVERIFY(settings->isHidden() && friends->isHidden());
    s.window->SpeedButton2->click();
    friends->Button2->click();
    QVERIFY(settings->isHidden() && friends->isHidden());
}

void TestPanels::settingsPanelLayout() {
    Session s;
    TFrame1* panel = s.window->settingsPanel();
    QCOMPARE(panel->Label1->text(), u"Username:"_s);
    QCOMPARE(panel->Label2->text(), u"Destination:"_s);
    QCOMPARE(panel->Label3->text(), u"Chatlink:"_s);
    QCOMPARE(panel->Label1->pos(), QPoint(24, 16));
    QCOMPARE(panel->Label2->pos(), QPoint(24, 48));
    QCOMPARE(panel->Label3->pos(), QPoint(24, 80));
    QVERIFY(panel->Label3->width() >= std::max(50, panel->Label3->sizeHint().width()));
    // The boxes start at 104 unless a caption needs the room; then all move right together,
    // and the link box keeps its right edge.
    const int editLeft = panel->Edit1->x();
    QVERIFY(editLeft >= 104);
    // right() is the caption's last pixel, x plus width minus 1. With the boxes at 104 it may be
    // at most 98, so a caption starting at 24 may be 75 wide before the boxes have to move.
    for (QLabel* caption : {panel->Label1, panel->Label2, panel->Label3})
        QVERIFY2(caption->geometry().right() + 6 <= editLeft, qPrintable(caption->text()));
    QCOMPARE(panel->Edit1->geometry(), QRect(editLeft, 12, 121, 21));
    QCOMPARE(panel->Edit2->geometry(), QRect(editLeft, 44, 121, 21));
    // The right edge is fixed at 104 + 353 = 457. With the boxes at 104 the link box is 353 wide;
    // moved to 120 it would be 337.
    QCOMPARE(panel->Edit3->geometry(), QRect(editLeft, 76, 104 + 353 - editLeft, 21));
    QCOMPARE(panel->Button1->geometry(), QRect(56, 128, 75, 25));
    QCOMPARE(panel->Button2->geometry(), QRect(152, 128, 75, 25));
    QCOMPARE(panel->Button1->text(), u"Save"_s);
    QCOMPARE(panel->Button2->text(), u"Cancel"_s);
    QCOMPARE(panel->Edit1->accessibleName(), u"Username"_s);
    QCOMPARE(panel->Edit2->accessibleName(), u"Destination"_s);
    QCOMPARE(panel->Edit3->accessibleName(), u"Chatlink"_s);
    QCOMPARE(nextTab(panel->Edit1), panel->Edit2);
    QCOMPARE(nextTab(panel->Edit2), panel->Button1);
    QCOMPARE(nextTab(panel->Button1), panel->Button2);
    QCOMPARE(nextTab(panel->Button2), panel->Edit3);
}

void TestPanels::openingRereadsLinkFile() {
    Session s;
    s.window->SpeedButton1->click();
    QCOMPARE(s.window->TFrame11->Edit1->text(), u"anna"_s);
    QCOMPARE(s.window->TFrame11->Edit2->text(), u"not used"_s);
    QCOMPARE(s.window->TFrame11->Edit3->text(), ChatPage.toString());

    // The file changes behind the open panel, which is then closed and opened again because the
    // link is read on opening. The line end is not part of the link.
    s.temp.write(u"anna.url"_s, "http://edited.example/by-hand\r\n");
    s.window->TFrame11->Button2->click();
    s.window->SpeedButton1->click();
    QCOMPARE(s.window->TFrame11->Edit3->text(), u"http://edited.example/by-hand"_s);
    // Opening the panel puts the link it read into the settings too, not just into the box,
    // without any click on "Save".
    QCOMPARE(s.tavik->settings().ChatLink, u"http://edited.example/by-hand"_s);

    // A link longer than its box opens at its beginning.
    const QString longLink = u"http://chat.example/"_s + QString(300, u'x');
    s.temp.write(u"anna.url"_s, longLink.toUtf8());
    s.window->TFrame11->Button2->click();
    s.window->SpeedButton1->click();
    QCOMPARE(s.window->TFrame11->Edit3->text(), longLink);
    // QLineEdit::setText leaves the cursor at the end, which would scroll a long link to its tail,
    // so the panel has to move the cursor back to 0.
    QCOMPARE(s.window->TFrame11->Edit3->cursorPosition(), 0);
}

void TestPanels::saveOrder_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("expectedLink");
    QTest::addColumn<QStringList>("files");
    const QString page = ChatPage.toString();
    const QStringList none{u"friends.txt"_s, u"kim.url"_s};

    QTest::newRow("new name with a link file switches to its link")
        << u"kim"_s << page << u"http://kim.example"_s << none;
    QTest::newRow("new name without a link file keeps the link, writes nothing")
        << u"lou"_s << page << page << none;
    QTest::newRow("changed link is written under the new name")
        << u"lou"_s << u"http://lou.example"_s << u"http://lou.example"_s
        << QStringList{u"friends.txt"_s, u"kim.url"_s, u"lou.url"_s};
    QTest::newRow("cleared link is written empty")
        << u"anna"_s << u""_s << u""_s
        << QStringList{u"anna.url"_s, u"friends.txt"_s, u"kim.url"_s};
    QTest::newRow("empty user name uses .url")
        << u""_s << u"http://nobody.example"_s << u"http://nobody.example"_s
        << QStringList{u".url"_s, u"friends.txt"_s, u"kim.url"_s};
}

void TestPanels::saveOrder() {
    QFETCH(QString, user);
    QFETCH(QString, link);
    QFETCH(QString, expectedLink);
    QFETCH(QStringList, files);
    Session s;
    // kim.url appears after the window has started as anna, so its link can only come from a read
    // during the save.
    s.temp.write(u"kim.url"_s, "http://kim.example\r\n");

    const QString status = s.window->Label5->text();
    s.saveSettings(user, u"somewhere"_s, link);

    QCOMPARE(s.window->Label5->text(), status);
    QCOMPARE(s.tavik->settings().UserName, user);
    QCOMPARE(s.tavik->settings().Destination, u"somewhere"_s);
    QCOMPARE(s.tavik->settings().ChatLink, expectedLink);
    QCOMPARE(s.window->Label4->text(), user + u"  --  v1.10  -  test credit"_s);
    QCOMPARE(savedFiles(s.temp), files);
    QCOMPARE(s.temp.read(u"kim.url"_s), QByteArray("http://kim.example\r\n"));
    if (link != ChatPage.toString())
        QCOMPARE(s.temp.read(user + u".url"_s), link.toUtf8() + "\r\n");
    QVERIFY(s.window->TFrame11->isHidden());
}

void TestPanels::unsafeUserNameWritesNothing() {
    Session s;
    s.saveSettings(u"../evil"_s, u"dest"_s, u"http://evil.example"_s);

    QCOMPARE(s.window->Label5->text(),
             u"Status: Invalid user name for the chat-link file: ../evil"_s);
    QCOMPARE(s.window->Label5->palette().color(QPalette::WindowText), TTavik::ErrorColour);
    // The name and the destination are taken over although the save fails; only the link stays as
    // it was. The panel stays open with the error in the status line.
    QCOMPARE(s.tavik->settings().UserName, u"../evil"_s);
    QCOMPARE(s.tavik->settings().Destination, u"dest"_s);
    QCOMPARE(s.tavik->settings().ChatLink, ChatPage.toString());
    QVERIFY(s.window->TFrame11->isVisible());
    QCOMPARE(savedFiles(s.temp), QStringList{u"friends.txt"_s});
    // savedFiles lists the test's folder only, so a file that slipped out through "../" has to be
    // looked for one level up.
    QVERIFY(!QFile::exists(s.temp.dir().absoluteFilePath(u"../evil.url"_s)));
}

void TestPanels::savingUnchangedSettingsRewritesNothing() {
    Session s;
    // No final line end: a rewrite would add one.
    s.temp.write(u"anna.url"_s, "http://mine.example");
    s.window->SpeedButton1->click();
    QCOMPARE(s.window->TFrame11->Edit3->text(), u"http://mine.example"_s);
    s.window->TFrame11->Button1->click();
    QCOMPARE(s.temp.read(u"anna.url"_s), QByteArray("http://mine.example"));

    // Still re-read: a hand edit made while the panel was open wins.
    s.window->SpeedButton1->click();
    // The box still shows the link it opened with, so the save counts it as unchanged and takes
    // the link from the file instead of writing the box over it.
    s.temp.write(u"anna.url"_s, "http://edited.example");
    s.window->TFrame11->Button1->click();
    QCOMPARE(s.tavik->settings().ChatLink, u"http://edited.example"_s);
}

void TestPanels::chatButtonOpensLink_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QList<QUrl>>("opened");
    QTest::newRow("http link") << u"http://chat.example/room?a=1"_s
                               << QList<QUrl>{QUrl(u"http://chat.example/room?a=1"_s)};
    QTest::newRow("link without scheme")
        << u"chat.example/room"_s << QList<QUrl>{QUrl(u"http://chat.example/room"_s)};
    QTest::newRow("shell characters stay in the URL")
        << u"http://chat.example/a;rm -rf ~"_s
        << QList<QUrl>{QUrl(u"http://chat.example/a;rm -rf ~"_s)};
    QTest::newRow("empty link does nothing") << u""_s << QList<QUrl>{};
}

void TestPanels::chatButtonOpensLink() {
    QFETCH(QString, link);
    QFETCH(QList<QUrl>, opened);
    Session s;
    // The catcher must exist before the click, as it records the URL that the button opens. The
    // link goes through the settings panel first because the button uses the saved one.
    UrlCatcher catcher;
    s.saveSettings(u"anna"_s, u"not used"_s, link);
    s.window->Button2->click();
    QCOMPARE(catcher.opened, opened);
}

void TestPanels::pastedLineBreaksBecomeSpaces_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::newRow("LF") << u"carl\nbob"_s << u"carl bob"_s;
    // CR LF counts as one line break and gives one space, not two; the final break leaves a
    // trailing space that is kept.
    QTest::newRow("CR LF") << u"carl\r\nbob\r\n"_s << u"carl bob "_s;
    QTest::newRow("CR and the Unicode separators")
        << u"a\rb\u2028c\u2029d\u0085e"_s << u"a b c d e"_s;
}

void TestPanels::pastedLineBreaksBecomeSpaces() {
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    Session s;

    // A friend pasted with a line break stays one friend after "Save to file" and a restart.
    s.window->SpeedButton2->click();
    QApplication::clipboard()->setText(pasted);
    s.window->TFrame21->Edit1->paste();
    QCOMPARE(s.window->TFrame21->Edit1->text(), shown);
    s.window->TFrame21->Button3->click();
    s.window->TFrame21->Button1->click();
    QCOMPARE(s.temp.read(u"friends.txt"_s), "anna\r\nbob\r\n" + shown.toUtf8() + "\r\n");

    // A link reads back as it was shown.
    s.window->SpeedButton1->click();
    // Opening filled the box with the current link, and paste() inserts at the cursor, so the box
    // is emptied first.
    s.window->TFrame11->Edit3->clear();
    QApplication::clipboard()->setText(u"http://chat.example/"_s + pasted);
    s.window->TFrame11->Edit3->paste();
    QCOMPARE(s.window->TFrame11->Edit3->text(), u"http://chat.example/"_s + shown);
    s.window->TFrame11->Button1->click();
    QCOMPARE(s.temp.read(u"anna.url"_s), "http://chat.example/" + shown.toUtf8() + "\r\n");
    QCOMPARE(s.tavik->settings().ChatLink, u"http://chat.example/"_s + shown);
}

QTEST_MAIN(TestPanels)
#include "tst_panels.moc"
