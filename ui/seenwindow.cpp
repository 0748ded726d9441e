/*
 * Stacks one row per friend under a head in a scroll area, with a list of arrivals beneath. New
 * data enters through setHistory(), which moves the scale to the present, fits the number of rows
 * to the names, refills those that changed, then brings rules, the current row and geometry up to
 * date. Rows are reused by position, so a row may pass from one friend to another. Key steps come
 * back from the rows as signals and focus changes through the event filter; both lead to
 * makeCurrent(), which picks the row that Tab reaches.
 */
#include "ui/seenwindow.h"

#include "history/seentext.h"
#include "presence/presencematch.h"
#include "presence/presencemodel.h"
#include "ui/rulesmenu.h"
#include "ui/seenheader.h"
#include "ui/seenrow.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Members are initialised in the order the class declares them, and the list relies on it: now_
// before scale_, then scale_ and rowsArea_ before header_.
SeenWindow::SeenWindow(std::function<QDateTime()> now, PresenceModel* presence, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , now_(orSystemClock(std::move(now)))
    , presence_(presence)
    , scale_(now_())
    , scroll_(new QScrollArea(this))
    , rowsArea_(new QWidget)
    , header_(new SeenHeader(scale_, rowsArea_))
    , arrivalsLabel_(new QLabel(u"Latest arrivals:"_s, this))
    , arrivals_(new QListWidget(this)) {
    setObjectName(u"SeenWindow"_s);
    setWindowTitle(u"tavik: seen"_s);
    setWindowIcon(QIcon(u":/tavik.png"_s));

    rowsArea_->setObjectName(u"SeenRows"_s);
    rowsArea_->setAccessibleName(u"Friends seen in the last 7 days"_s);
    rowsArea_->installEventFilter(this);
    // The scroll area takes ownership here of rowsArea_, which was made without a parent.
    scroll_->setWidget(rowsArea_);
    scroll_->setWidgetResizable(true);
    scroll_->setFocusPolicy(Qt::NoFocus);
    // The head stays over the rows as they scroll.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int top) { header_->move(0, top); });

    arrivals_->setObjectName(u"SeenArrivals"_s);
    arrivals_->setAccessibleName(u"Latest arrivals"_s);
    arrivalsLabel_->setBuddy(arrivals_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll_, 3);
    layout->addWidget(arrivalsLabel_);
    layout->addWidget(arrivals_, 1);

    if (presence_) {
        rulesMenu_ = new RulesMenu(*presence_, this);
        connect(presence_, &PresenceModel::rulesChanged, this, &SeenWindow::applyRules);
    }
}

void SeenWindow::applyRules() {
    if (!presence_)
        return;
    // Runs after each setHistory() too, as a reused row would otherwise keep the rules of the
    // friend it showed before.
    for (SeenRow* row : std::as_const(rows_))
        row->setRules(RulesMenu::describe({}, presence_->rules().of(row->name())));
}

QSize SeenWindow::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {SeenRow::nameWidth(metrics) + SeenScale::Days * 16 * metrics.averageCharWidth(),
            30 * metrics.height()};
}

void SeenWindow::setHistory(const QStringList& friends, const HistorySnapshot& history) {
    const QDateTime now = now_();
    // Texts change with the day and once the file's days are in; otherwise only rows whose
    // stretches changed are made anew, mostly those of the friends online.
    const QDate firstDay = scale_.firstDay();
    // Assigned in place, because the head and the rows hold a reference to this very object.
    scale_ = SeenScale(now);
    const bool allAnew = scale_.firstDay() != firstDay || history.isComplete() != complete_;
    complete_ = history.isComplete();
    header_->refresh();

    QStringList names;
    QSet<QString> seen;
    for (const QString& name : friends) {
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        names.append(name);
    }
    // Rows go from the end whoever they show: with A, B, C reduced to A, C, the third row is
    // deleted and the second is refilled with C.
    while (rows_.size() > names.size())
        delete rows_.takeLast();
    const qsizetype kept = rows_.size();
    while (rows_.size() < names.size()) {
        auto* row = new SeenRow(scale_, rowsArea_);
        row->installEventFilter(this);
        connect(row, &SeenRow::stepRequested, this, [this, row](int key) { step(row, key); });
        connect(row, &SeenRow::menuRequested, this, [this, row](const QPoint& at) {
            if (rulesMenu_)
                rulesMenu_->popupFor(row->name(), at);
        });
        rows_.append(row);
        row->show();
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        QList<Stretch> stretches = history.stretchesSince(names[i], scale_.begin());
        if (!allAnew && i < kept && rows_[i]->name() == names[i] &&
            rows_[i]->stretches() == stretches)
            continue;
        const QString text = SeenText::forFriend(history, names[i], now);
        const QString summary = SeenText::rowSummary(text, stretches);
        rows_[i]->setFriend(names[i], std::move(stretches), text, summary);
    }
    applyRules();
    // With 10 rows cut to 4, a current row of 9 becomes 3. The inner max keeps the bound at 0 when
    // there are no rows.
    makeCurrent(std::min(current_, std::max<qsizetype>(rows_.size() - 1, 0)));
    // Rows made just now are later siblings of the head and would be stacked above it.
    header_->raise();
    layOutRows();

    const QList<HistorySnapshot::Arrival> arrivals = history.latestArrivals();
    // The count is 0 only before the first fill, so an empty first history still gets past this to
    // its "none yet" line.
    if (arrivals_->count() > 0 && arrivals == shownArrivals_ && !allAnew)
        return;
    shownArrivals_ = arrivals;
    arrivals_->clear();
    for (const HistorySnapshot::Arrival& arrival : arrivals)
        arrivals_->addItem(SeenText::moment(arrival.at, now) + u"  "_s +
                           Presence::forDisplayLine(arrival.name));
    if (arrivals_->count() == 0) {
        auto* none = new QListWidgetItem(u"none yet"_s, arrivals_);
        none->setFlags(Qt::NoItemFlags);
    }
}

void SeenWindow::layOutRows() {
    const QFontMetrics metrics = fontMetrics();
    const int top = header_->sizeHint().height();
    const int height = SeenRow::rowHeight(metrics);
    const int width = rowsArea_->width();
    // A new minimum can resize the area, which calls this method again through the event filter.
    // That call sets the same minimum, so it goes no further. For 20 rows of 18 pixels under a
    // head of 30, the height is 390.
    rowsArea_->setMinimumSize(SeenRow::nameWidth(metrics) + SeenScale::Days * 40,
                              top + int(rows_.size()) * height);
    header_->setGeometry(0, scroll_->verticalScrollBar()->value(), width, top);
    for (qsizetype i = 0; i < rows_.size(); ++i)
        rows_[i]->setGeometry(0, top + int(i) * height, width, height);
}

// Only observes: the event always goes on to the widget it was meant for.
bool SeenWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == rowsArea_ && event->type() == QEvent::Resize)
        layOutRows();
    // A row clicked becomes the one Tab comes back to.
    if (event->type() == QEvent::FocusIn)
        if (const qsizetype row = rows_.indexOf(watched); row >= 0)
            makeCurrent(row);
    return QWidget::eventFilter(watched, event);
}

// Expects a valid index unless there are no rows. The old row is demoted before the new one is
// promoted, so naming the current row again leaves it reachable by Tab.
void SeenWindow::makeCurrent(qsizetype row) {
    if (rows_.isEmpty())
        return;
    // The old index may lie past the end after setHistory() has removed rows.
    if (current_ < rows_.size())
        rows_[current_]->setFocusPolicy(Qt::ClickFocus);
    current_ = row;
    rows_[current_]->setFocusPolicy(Qt::StrongFocus);
}

void SeenWindow::step(SeenRow* from, int key) {
    const qsizetype at = rows_.indexOf(from);
    if (at < 0)
        return;
    // Two rows less than fit the viewport, and at least one: 400 pixels with rows of 20 give 18.
    // The inner max avoids dividing by zero.
    const qsizetype page =
        std::max<qsizetype>(1, scroll_->viewport()->height() / std::max(1, from->height()) - 2);
    qsizetype to = at;
    switch (key) {
    case Qt::Key_Up:
        to = at - 1;
        break;
    case Qt::Key_Down:
        to = at + 1;
        break;
    case Qt::Key_PageUp:
        to = at - page;
        break;
    case Qt::Key_PageDown:
        to = at + page;
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = rows_.size() - 1;
        break;
    default:
        break;
    }
    // Stops at the ends instead of wrapping round. The list holds at least the row the key came
    // from, so the upper bound is never below 0.
    to = std::clamp<qsizetype>(to, 0, rows_.size() - 1);
    makeCurrent(to);
    // The margin of the head's height keeps the row from ending up hidden beneath the head.
    scroll_->ensureWidgetVisible(rows_[to], 0, header_->height());
    rows_[to]->setFocus(Qt::OtherFocusReason);
}

// Does nothing when no row has exactly this name.
void SeenWindow::showFriend(const QString& name) {
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        if (rows_[i]->name() != name)
            continue;
        makeCurrent(i);
        scroll_->ensureWidgetVisible(rows_[i], 0, header_->height());
        rows_[i]->setFocus(Qt::OtherFocusReason);
        return;
    }
}
