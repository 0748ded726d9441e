// The Seen window and the friends panel's seen texts, offscreen, from histories built in memory:
// rows, bars, days, arrivals, and what a screen reader is given.
#include "history/historysnapshot.h"
#include "history/seentext.h"
#include "presence/presencemodel.h"
#include "presence/roomreading.h"
#include "support/tempdir.h"
#include "ui/friend/tframe2.h"
#include "ui/seenheader.h"
#include "ui/seenrow.h"
#include "ui/seenwindow.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Tuesday 5 March 2024, 15:00 local time.
const QDateTime Now(QDate(2024, 3, 5), QTime(15, 0));

// Counts back from Now's date in local time, so at(0, 14, 2) is 14:02 on 5 March, 58 minutes
// before Now, and at(6, 12, 0) is noon on 28 February, as 2024 has a 29th.
qint64 at(int daysAgo, int hour, int minute) {
    return QDateTime(Now.date().addDays(-daysAgo), QTime(hour, minute)).toMSecsSinceEpoch();
}

// A history of polls: each "hh:mm name name" on a day, days ago; polls a minute apart follow
// each other, others are cut apart.
HistorySnapshot historyOf(const QList<std::pair<qint64, QStringList>>& polls) {
    HistorySnapshot history;
    // Handing over an empty past counts as having loaded it. Without this call a friend never
    // polled would read "not seen since tavik started" instead of "not seen in 90 days", as
    // newHistoryKeepsTheRows shows.
    history.takeEarlier({});
    // The callers list polls oldest first. A poll with no names still counts: it shows that those
    // online before it have gone.
    for (const auto& [when, online] : polls)
        history.recordPoll(when, online);
    return history;
}

// The window has no parent, so the caller owns it. Its clock is fixed at Now, which keeps words
// such as "today" and "yesterday" the same whenever the tests run.
SeenWindow* windowFor(const QStringList& friends, const HistorySnapshot& history) {
    auto* window = new SeenWindow([] { return Now; });
    window->setHistory(friends, history);
    window->resize(900, 500);
    return window;
}

// The accessible object with this name under `root`, searched as a screen reader walks the tree.
QAccessibleInterface* findAccessible(QAccessibleInterface* root, const QString& name) {
    if (!root)
        return nullptr;
    // A parent is tested before its children, so the first match in tree order wins when a name
    // occurs twice.
    if (root->text(QAccessible::Name) == name)
        return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* found = findAccessible(root->child(i), name))
            return found;
    return nullptr;
}

} // namespace

// Qt Test runs the private slots by itself, initTestCase before the others, and calls
// barsLieAtTheirTimes once for each row its _data function adds.
class TestSeen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void ordinaryWindow();
    void rowsFollowTheRosterWithTextsForScreenReaders();
    void barsLieAtTheirTimes_data();
    void barsLieAtTheirTimes();
    void daysAreNamedAndMarked();
    void latestArrivalsBelow();
    void keysMoveBetweenRows();
    void newHistoryKeepsTheRows();

    void friendsPanelSeenTexts();
    void friendsPanelAsksForTheSeenWindow();
};

void TestSeen::initTestCase() {
    // The expected texts hold English day and month names, so the default locale is set before any
    // window is built rather than taken from the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void TestSeen::ordinaryWindow() {
    std::unique_ptr<SeenWindow> window(windowFor({u"anna"_s}, historyOf({})));
    QVERIFY(window->isWindow());
    QCOMPARE(window->windowTitle(), u"tavik: seen"_s);
    // Decorated, moved and sized as the desktop does it.
    QVERIFY(!(window->windowFlags() & Qt::FramelessWindowHint));
    QCOMPARE(window->windowType(), Qt::Window);
    QVERIFY(window->sizeHint().width() > window->sizeHint().height());
}

void TestSeen::rowsFollowTheRosterWithTextsForScreenReaders() {
    // Bob is there at 10:00 and 10:01 but not at 10:02, which makes one stretch of 1 minute. Anna
    // is in the last poll, so she is still on, with 3 minutes from 14:02 to 14:05. Carl is in a
    // single poll, a stretch of no length, so his text gives a time but no total.
    const HistorySnapshot history = historyOf({
        {at(2, 10, 0), {u"bob"_s}},
        {at(2, 10, 1), {u"bob"_s}},
        {at(2, 10, 2), {}},
        {at(0, 14, 2), {u"anna"_s}},
        {at(0, 14, 3), {u"anna"_s}},
        {at(0, 14, 4), {u"anna"_s, u"<b>carl</b>\u202e"_s}},
        {at(0, 14, 5), {u"anna"_s}},
    });
    // The roster's order, a name given twice shown once, an empty one not at all.
    std::unique_ptr<SeenWindow> window(windowFor(
        {u"bob"_s, u"anna"_s, u""_s, u"bob"_s, u"<b>carl</b>\u202e"_s, u"dora"_s}, history));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QStringList names;
    for (SeenRow* row : window->rows())
        names.append(row->name());
    // name() keeps the roster's spelling, control character included; the accessible names looked
    // up below are the cleaned ones.
    QCOMPARE(names, (QStringList{u"bob"_s, u"anna"_s, u"<b>carl</b>\u202e"_s, u"dora"_s}));

    struct Expected {
        QString name;
        QString description;
    };
    const Expected expected[] = {
        {u"bob"_s,
         u"last seen Sun 3 Mar 10:00\u201310:01; online once in the last 7 days, 1 min in all"_s},
        {u"anna"_s, u"on since 14:02; online once in the last 7 days, 3 min in all"_s},
        // Shown without the control character that would turn the text around.
        {u"<b>carl</b>"_s, u"seen today at 14:04; online once in the last 7 days"_s},
        {u"dora"_s, u"not seen in 90 days; not online in the last 7 days"_s},
    };
    // The search starts at the window, so it also proves that the rows can be reached through the
    // accessible tree and not just asked directly.
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window.get());
    for (const Expected& row : expected) {
        QAccessibleInterface* found = findAccessible(root, row.name);
        QVERIFY2(found, qPrintable(row.name));
        QCOMPARE(found->text(QAccessible::Description), row.description);
    }
}

void TestSeen::barsLieAtTheirTimes_data() {
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    // Day 0 is the oldest column, six days ago, and day 6 is today. The two parts count from the
    // start of that day: 14:24 is 14.4 / 24 = 0.6, and a value above 1 runs on into the next day.
    QTest::addColumn<int>("day");
    QTest::addColumn<qreal>("from");
    QTest::addColumn<qreal>("to");
    QTest::addColumn<QString>("tip");
    // Where the bar lies: on which of the 7 days, from and to which part of it.
    QTest::newRow("an afternoon today")
        << at(0, 12, 0) << at(0, 14, 24) << 6 << 0.5 << 0.6 << u"anna: today 12:00\u201314:24"_s;
    QTest::newRow("one poll still shows")
        << at(1, 6, 0) << at(1, 6, 0) << 5 << 0.25 << 0.25 << u"anna: yesterday at 06:00"_s;
    // Four days ago is column 2. The bar starts at 18:00, 0.75 of that day, and ends at 06:00 on
    // the next, 1.25 counted from the same midnight.
    QTest::newRow("across midnight") << at(4, 18, 0) << at(3, 6, 0) << 2 << 0.75 << 1.25
                                     << u"anna: Fri 1 Mar 18:00 \u2013 Sat 2 Mar 06:00"_s;
    // The bar is cut off at the strip's left edge, so it runs from 0.0 to noon of day 0, while the
    // tip still gives the true start on 26 February.
    QTest::newRow("begun before the days shown")
        << at(8, 12, 0) << at(6, 12, 0) << 0 << 0.0 << 0.5
        << u"anna: Mon 26 Feb 12:00 \u2013 Wed 28 Feb 12:00"_s;
}

void TestSeen::barsLieAtTheirTimes() {
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(int, day);
    QFETCH(qreal, from);
    QFETCH(qreal, to);
    QFETCH(QString, tip);
    HistorySnapshot stored;
    stored.addStored(u"anna"_s, {first, last, false});
    HistorySnapshot history;
    // The stretch goes in by way of takeEarlier, as days from before this run would, and not
    // through recordPoll.
    history.takeEarlier(stored);
    std::unique_ptr<SeenWindow> window(windowFor({u"anna"_s}, history));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    SeenRow* row = window->rows().value(0);
    QVERIFY(row);
    // A stretch across midnight stays one stretch. The check also guards the index on the next
    // line.
    QCOMPARE(row->stretches().size(), 1);
    const QRect bar = row->barRect(row->stretches()[0]);
    const QRect strip = row->strip();
    const qreal dayWidth = strip.width() / 7.0;
    // With a strip 700 pixels wide starting at 0, a day is 100 pixels, so the bar across midnight
    // should run from (2 + 0.75) * 100 = 275 to (2 + 1.25) * 100 = 325. The checks allow 1.5
    // pixels for rounding to whole pixels.
    const qreal left = strip.left() + (day + from) * dayWidth;
    const qreal right = strip.left() + (day + to) * dayWidth;
    QVERIFY2(qAbs(bar.left() - left) <= 1.5, qPrintable(u"%1 %2"_s.arg(bar.left()).arg(left)));
    QVERIFY(bar.width() >= SeenRow::MinBarWidth);
    // A single poll has no length, and its bar is widened to at least MinBarWidth, so its right
    // end does not follow from the time. The end is taken as left plus width because
    // QRect::right() is one pixel less.
    if (to > from)
        QVERIFY2(qAbs(bar.left() + bar.width() - right) <= 1.5,
                 qPrintable(u"%1 %2"_s.arg(bar.right()).arg(right)));
    QVERIFY(strip.contains(bar));
    QCOMPARE(row->toolTipAt(bar.center()), tip);
    // Beside the bars, the friend's own text; on no bar, none.
    QCOMPARE(row->toolTipAt({5, row->height() / 2}),
             u"anna: "_s + SeenText::forFriend(history, u"anna"_s, Now));
    // Picks a point near the end of the strip away from the bar: a bar that begins right of the
    // centre is tested at the left end, any other at the right.
    const QPoint empty(bar.left() > strip.center().x() ? strip.left() + 5 : strip.right() - 5,
                       bar.center().y());
    QCOMPARE(row->toolTipAt(empty), QString());
}

void TestSeen::daysAreNamedAndMarked() {
    std::unique_ptr<SeenWindow> window(windowFor({u"anna"_s}, historyOf({})));
    QCOMPARE(window->header()->dayLabels(),
             (QStringList{u"Wed 28"_s, u"Thu 29"_s, u"Fri 1"_s, u"Sat 2"_s, u"Sun 3"_s, u"Mon 4"_s,
                          u"today"_s}));
    QCOMPARE(window->header()->accessibleName(),
             u"The last 7 days, from Wednesday 28 February to today"_s);
    // The rows' days start at local midnights: a stretch at midnight begins a column.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    SeenRow* row = window->rows()[0];
    const QRect strip = row->strip();
    // This stretch is not in the history; barRect places it from its times alone. Two days ago is
    // column 6 - 2 = 4, so the bar must begin four sevenths of the way along.
    const QRect midnight = row->barRect({at(2, 0, 0), at(2, 0, 0), false});
    QVERIFY(qAbs(midnight.left() - (strip.left() + 4 * strip.width() / 7.0)) <= 1.5);
}

void TestSeen::latestArrivalsBelow() {
    std::unique_ptr<SeenWindow> empty(windowFor({u"anna"_s}, historyOf({})));
    // An empty list is filled with one line of text, so a count of 1 does not by itself mean an
    // arrival.
    QCOMPARE(empty->arrivals()->count(), 1);
    QCOMPARE(empty->arrivals()->item(0)->text(), u"none yet"_s);

    // Anna is in two polls a minute apart, which is one arrival. Bob's polls lie a day apart and
    // make two. The newest comes first, and the bell character is left out of the text.
    const HistorySnapshot history = historyOf({
        {at(1, 9, 30), {u"bob"_s}},
        {at(0, 14, 2), {u"anna"_s}},
        {at(0, 14, 3), {u"anna"_s, u"bob\u0007"_s}},
    });
    std::unique_ptr<SeenWindow> window(windowFor({u"anna"_s, u"bob"_s}, history));
    QStringList items;
    for (int i = 0; i < window->arrivals()->count(); ++i)
        items.append(window->arrivals()->item(i)->text());
    QCOMPARE(items, (QStringList{u"today 14:03  bob"_s, u"today 14:02  anna"_s,
                                 u"yesterday 09:30  bob"_s}));
}

void TestSeen::keysMoveBetweenRows() {
    QStringList friends;
    // Sixty rows would have about 8 pixels each in a window 500 high, so the last one can be seen
    // only after scrolling.
    for (int i = 0; i < 60; ++i)
        friends.append(u"friend %1"_s.arg(i));
    std::unique_ptr<SeenWindow> window(windowFor(friends, historyOf({})));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QList<SeenRow*>& rows = window->rows();
    // Tab reaches one row, the current one; the arrows go on from there.
    QCOMPARE(rows[0]->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(rows[1]->focusPolicy(), Qt::ClickFocus);
    rows[0]->setFocus();
    QTest::keyClick(rows[0], Qt::Key_Down);
    // Focus may move only once events are handled, so the check is repeated until it holds or
    // times out.
    QTRY_VERIFY(rows[1]->hasFocus());
    QCOMPARE(rows[1]->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(rows[0]->focusPolicy(), Qt::ClickFocus);
    QTest::keyClick(rows[1], Qt::Key_End);
    QTRY_VERIFY(rows.last()->hasFocus());
    // The row is scrolled into view.
    QVERIFY(!rows.last()->visibleRegion().isEmpty());
    QTest::keyClick(rows.last(), Qt::Key_Up);
    QTRY_VERIFY(rows[58]->hasFocus());

    // The friend is found by name and the row takes the focus, although the list was last scrolled
    // to its end.
    window->showFriend(u"friend 7"_s);
    QTRY_VERIFY(rows[7]->hasFocus());
    QVERIFY(!rows[7]->visibleRegion().isEmpty());
}

void TestSeen::newHistoryKeepsTheRows() {
    // Before the file's days are in, nobody is known to be unseen for 90 days.
    HistorySnapshot history;
    // The history is built by hand because historyOf would already have called takeEarlier.
    history.recordPoll(at(0, 14, 0), {u"bob"_s});
    std::unique_ptr<SeenWindow> window(windowFor({u"anna"_s, u"bob"_s}, history));
    // A copy of the list, not a reference, so that it still holds the old pointers after
    // setHistory changes the window's own list.
    const QList<SeenRow*> before = window->rows();
    QCOMPARE(before[0]->accessibleDescription(),
             u"not seen since tavik started; not online in the last 7 days"_s);

    // Taking in the earlier days after a poll must not lose that poll: bob is still on since 14:00
    // further down.
    history.takeEarlier({});
    window->setHistory({u"anna"_s, u"bob"_s, u"carl"_s}, history);
    QCOMPARE(window->rows().size(), 3);
    // Pointers are compared, so the same row widgets must be kept, not replaced by equal ones. The
    // new friend's row is added after them.
    QCOMPARE(window->rows().first(2), before);
    QCOMPARE(before[0]->accessibleDescription(),
             u"not seen in 90 days; not online in the last 7 days"_s);

    // Each poll renews the rows of the friends online.
    for (int minute : {1, 2, 3}) {
        history.recordPoll(at(0, 14, minute), {u"bob"_s, u"carl"_s});
        window->setHistory({u"anna"_s, u"bob"_s, u"carl"_s}, history);
    }
    QCOMPARE(window->rows()[1]->accessibleDescription(),
             u"on since 14:00; online once in the last 7 days, 3 min in all"_s);
    QCOMPARE(window->rows()[2]->accessibleDescription(),
             u"on since 14:01; online once in the last 7 days, 2 min in all"_s);
    // The later polls lengthen carl's stretch from 14:01 to 14:03 instead of adding one each time.
    QCOMPARE(window->rows()[2]->stretches().size(), 1);
    QCOMPARE(window->arrivals()->item(0)->text(), u"today 14:01  carl"_s);

    // A friend gone from the roster loses the row, so the pointer to bob's row in the old list
    // must not be used from here on.
    window->setHistory({u"anna"_s}, history);
    QCOMPARE(window->rows().size(), 1);
}

void TestSeen::friendsPanelSeenTexts() {
    TempDir temp;
    PresenceModel presence(temp.dir());
    for (const QString& name : {u"anna"_s, u"bob\u0007"_s})
        presence.addFriend(name);
    // The room's text names anna alone, so she is on and bob is off before the panel is filled.
    presence.apply(readRoom("online now: 1 | anna</font>", "text/html", presence.lowerNames()),
                   Now);
    TFrame2 panel(presence);
    panel.rebuildList();
    QTreeWidget* list = panel.ListView1;
    // Without a source of seen texts, nothing changes.
    QCOMPARE(list->topLevelItem(0)->toolTip(0), QString());

    QStringList asked;
    // Setting the source fills the rows at once, with no call to rebuildList in between.
    panel.setSeenText([&asked](const QString& name) {
        asked.append(name);
        return name == u"anna"_s ? u"on since 14:02"_s : u"not seen in 90 days"_s;
    });
    // One question for each friend, in roster order, though the answer goes on both columns. The
    // name passed is the roster's own, bell character included, while the row shows it cleaned.
    QCOMPARE(asked, (QStringList{u"anna"_s, u"bob\u0007"_s}));
    for (int column : {0, 1}) {
        QCOMPARE(list->topLevelItem(0)->toolTip(column), u"on since 14:02"_s);
        QCOMPARE(list->topLevelItem(1)->toolTip(column), u"not seen in 90 days"_s);
    }
    // The Status column still says on or off.
    QCOMPARE(list->topLevelItem(0)->text(1), u"on"_s);
    QCOMPARE(list->topLevelItem(1)->text(1), u"off"_s);
    QCOMPARE(list->topLevelItem(1)->text(0), u"bob"_s);

    // A screen reader hears the same as the row's description.
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
    QVERIFY(table && table->tableInterface());
    QAccessibleInterface* cell = table->tableInterface()->cellAt(0, 0);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), u"anna"_s);
    QCOMPARE(cell->text(QAccessible::Description), u"on since 14:02"_s);

    // Rebuilt, and asked again when told, unless hidden.
    asked.clear();
    panel.rebuildList();
    QCOMPARE(asked.size(), 2);
    // With two friends each round adds two questions: 2 after the rebuild, 4 after this call, and
    // still 4 once the panel is hidden.
    panel.refreshSeen();
    QCOMPARE(asked.size(), 4);
    panel.hide();
    panel.refreshSeen();
    QCOMPARE(asked.size(), 4);
}

void TestSeen::friendsPanelAsksForTheSeenWindow() {
    TempDir temp;
    PresenceModel presence(temp.dir());
    for (const QString& name : {u"anna"_s, u"bob\u0007"_s})
        presence.addFriend(name);
    TFrame2 panel(presence);
    panel.rebuildList();
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // The spy records only what is emitted after it is made, so it has to exist before the first
    // click.
    QSignalSpy requested(&panel, &TFrame2::seenRequested);
    QTreeWidget* list = panel.ListView1;

    // Through the window, as the window system delivers a double click.
    const QPoint second =
        list->viewport()->mapTo(&panel, list->visualItemRect(list->topLevelItem(1)).center());
    // The event is sent to the native window, so the point had to be mapped from the list's
    // viewport to the panel first. One double click must give exactly one request.
    QTest::mouseDClick(panel.windowHandle(), Qt::LeftButton, {}, second);
    QCOMPARE(requested.size(), 1);
    // The roster's own name, not the one cleaned for display.
    QCOMPARE(requested[0][0].toString(), u"bob\u0007"_s);

    // Return acts on the current item of the list that has the focus, so both are set before the
    // key is sent.
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(requested.size(), 2);
    QCOMPARE(requested[1][0].toString(), u"anna"_s);
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestSeen)
#include "tst_seen.moc"
