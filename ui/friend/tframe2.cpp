/*
 * Shows the roster as a two-column list with tool tips and a rules menu, beside a box for adding a
 * friend. Rows refer to the roster by index, so rebuildList() has to run after the roster changes;
 * the constructor leaves the list empty. Tool tips come from applyDescriptions(), which runs after
 * a rebuild and when the rules or the seen-text function change. Activating a row emits
 * seenRequested(), while eventFilter() leads right clicks and menu keys to showRules().
 */
#include "ui/friend/tframe2.h"

#include "presence/presencematch.h"
#include "presence/presencemodel.h"
#include "ui/onelineedit.h"
#include "ui/panelstyle.h"
#include "ui/rulesmenu.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

constexpr int NameWidth = 195;
constexpr int NameMinWidth = 80;
constexpr int StatusWidth = 50;
// Each row keeps its friend's place in the roster: the shown name is cleaned for display.
constexpr int RosterIndexRole = Qt::UserRole;

} // namespace

TFrame2::TFrame2(PresenceModel& presence, QWidget* parent)
    : QFrame(parent)
    , friends(new QLabel(u"Friends:"_s, this))
    , ListView1(new QTreeWidget(this))
    , StaticText1(new QLabel(u"Add new friend:"_s, this))
    , Edit1(new QLineEdit(this))
    , Button3(new QPushButton(u"Add"_s, this))
    , Button1(new QPushButton(u"Save to file"_s, this))
    , Button2(new QPushButton(u"Cancel"_s, this))
    , presence_(presence)
    , rulesMenu_(new RulesMenu(presence, this)) {
    PanelStyle::apply(this, u"TFrame21"_s);

    friends->setObjectName(u"friends"_s);
    QFont small = friends->font();
    small.setPixelSize(11);
    friends->setFont(small);
    PanelStyle::placeCaption(friends, {16, 8, 41, 17});

    ListView1->setObjectName(u"ListView1"_s);
    ListView1->setGeometry(16, 24, 250, 145);
    ListView1->setColumnCount(2);
    ListView1->setHeaderLabels({u"Name"_s, u"Status"_s});
    ListView1->setRootIsDecorated(false);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    QHeaderView* header = ListView1->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->resizeSection(0, NameWidth);
    header->resizeSection(1, StatusWidth);
    // The header has one minimum for both columns, so it takes the smaller, 50; with 80 the status
    // column could not keep its width. The name column's own limits are enforced by the handler
    // below.
    header->setMinimumSectionSize(NameMinWidth < StatusWidth ? NameMinWidth : StatusWidth);
    // A drag to 60 is put back to 80, one to 300 back to 195. resizeSection() emits this signal
    // again, but the clamped size passes the test, so the recursion ends there.
    connect(header, &QHeaderView::sectionResized, this, [header](int section, int, int size) {
        if (section == 0 && (size < NameMinWidth || size > NameWidth))
            header->resizeSection(0, std::clamp(size, NameMinWidth, NameWidth));
    });

    StaticText1->setObjectName(u"StaticText1"_s);
    PanelStyle::placeCaption(StaticText1, {288, 24, 78, 17});
    Edit1->setObjectName(u"Edit1"_s);
    Edit1->setGeometry(288, 40, 121, 21);
    Edit1->setAccessibleName(u"Add new friend"_s);
    OneLineEdit::keep(Edit1);
    StaticText1->setBuddy(Edit1);
    Button3->setObjectName(u"Button3"_s);
    Button3->setGeometry(288, 72, 75, 25);
    Button1->setObjectName(u"Button1"_s);
    Button1->setGeometry(288, 136, 75, 25);
    Button2->setObjectName(u"Button2"_s);
    Button2->setGeometry(376, 136, 75, 25);

    connect(ListView1, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // The roster may have shrunk since the row was built, so the index is checked before use.
        // The signal carries the roster's name, not the cleaned text of the row.
        const qsizetype index = item->data(0, RosterIndexRole).toLongLong();
        const Roster& roster = presence_.roster();
        if (index >= 0 && index < roster.count())
            Q_EMIT seenRequested(roster.name(index));
    });

    // A right click lands on the list's viewport; the keys, and the platform's keyboard menu
    // event, on the list, which has the focus.
    ListView1->viewport()->installEventFilter(this);
    ListView1->installEventFilter(this);
    // A rule change alters only the tips, so the rows, the selection and the scroll position stay.
    connect(&presence_, &PresenceModel::rulesChanged, this, &TFrame2::applyDescriptions);

    // Each call puts its second widget right after its first, so the calls follow the chain in
    // order.
    setTabOrder(ListView1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Edit1);
    setTabOrder(Edit1, Button3);
}

// clear() deletes the old items and the selection with them, so no item pointer may be kept across
// this call. New items belong to the list and start without tips, which is why the descriptions
// come last.
void TFrame2::rebuildList() {
    ListView1->clear();
    const Roster& roster = presence_.roster();
    for (qsizetype i = 0; i < roster.count(); ++i) {
        auto* item = new QTreeWidgetItem(
            ListView1, {Presence::forDisplayLine(roster.name(i)), roster.state(i)});
        item->setData(0, RosterIndexRole, qlonglong(i));
    }
    applyDescriptions();
}

// An empty function is allowed; the descriptions then hold the rules with an empty seen text.
void TFrame2::setSeenText(std::function<QString(const QString&)> seenText) {
    seenText_ = std::move(seenText);
    applyDescriptions();
}

// A hidden panel is skipped and keeps its old tips until something else runs applyDescriptions().
void TFrame2::refreshSeen() {
    if (isVisible())
        applyDescriptions();
}

void TFrame2::applyDescriptions() {
    const Roster& roster = presence_.roster();
    for (int row = 0; row < ListView1->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = ListView1->topLevelItem(row);
        const qsizetype index = item->data(0, RosterIndexRole).toLongLong();
        // A row whose index is past the roster's end keeps its previous tip until the next
        // rebuild.
        if (index >= roster.count())
            continue;
        const QString& name = roster.name(index);
        const QString text = RulesMenu::describe(seenText_ ? seenText_(name) : QString(),
                                                 presence_.rules().of(name));
        for (int column = 0; column < ListView1->columnCount(); ++column) {
            // Seen texts hold no markup; a tool tip is still told so.
            item->setToolTip(column,
                             Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text);
            // Screen readers get the plain text, without the markup the tool tip may have been
            // converted to.
            item->setData(column, Qt::AccessibleDescriptionRole, text);
        }
    }
}

// Watches both the list and its viewport. Returning true ends the event here, also when there is
// no row to show a menu for; the rest goes on to QFrame.
bool TFrame2::eventFilter(QObject* watched, QEvent* event) {
    const auto* menuEvent =
        event->type() == QEvent::ContextMenu ? static_cast<QContextMenuEvent*>(event) : nullptr;
    if (watched == ListView1->viewport() && menuEvent &&
        menuEvent->reason() == QContextMenuEvent::Mouse) {
        // The event's position is in viewport coordinates, as itemAt() expects. The clicked row
        // becomes current, so the highlight shows whom the menu is about.
        if (QTreeWidgetItem* item = ListView1->itemAt(menuEvent->pos())) {
            ListView1->setCurrentItem(item);
            showRules(item, menuEvent->globalPos());
        }
        return true;
    }
    const bool asked = (menuEvent && menuEvent->reason() != QContextMenuEvent::Mouse) ||
                       (event->type() == QEvent::KeyPress &&
                        RulesMenu::isMenuKey(*static_cast<QKeyEvent*>(event)));
    if (watched == ListView1 && asked) {
        if (QTreeWidgetItem* item = ListView1->currentItem()) {
            // Without a mouse position the menu opens at the current row's lower left corner.
            // visualItemRect() is relative to the viewport, so the viewport does the mapping, not
            // the list.
            const QRect row = ListView1->visualItemRect(item);
            showRules(item, ListView1->viewport()->mapToGlobal(row.bottomLeft()));
        }
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TFrame2::showRules(QTreeWidgetItem* item, const QPoint& globalPos) {
    const qsizetype index = item->data(0, RosterIndexRole).toLongLong();
    const Roster& roster = presence_.roster();
    if (index >= 0 && index < roster.count())
        rulesMenu_->popupFor(roster.name(index), globalPos);
}

// The box is cleared only after addFriend() returns, so an exception leaves the typed name in
// place. The rebuild gives the rows fresh indexes.
void TFrame2::AddFriend() {
    presence_.addFriend(Edit1->text());
    Edit1->clear();
    rebuildList();
}

// An exception from save() skips the signal.
void TFrame2::SaveToFile() {
    presence_.save();
    Q_EMIT saved();
}
