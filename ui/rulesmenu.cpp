/*
 * Serves one friend at a time with a single reusable menu. popupFor() stores the name and sets the
 * checks from the model, and choosing an entry writes that rule back to the model under the stored
 * name.
 */
#include "ui/rulesmenu.h"

#include "presence/presencematch.h"
#include "presence/presencemodel.h"

#include <QKeyEvent>

using namespace Qt::StringLiterals;

RulesMenu::RulesMenu(PresenceModel& presence, QWidget* parent)
    : QMenu(parent)
    , presence_(presence)
    , mute_(addAction(u"Mute"_s))
    , tellWhenQuiet_(addAction(u"Tell me even when quiet"_s)) {
    setObjectName(u"RulesMenu"_s);
    for (const auto& [action, rule] :
         {std::pair{mute_, FriendRules::Rule::Mute},
          std::pair{tellWhenQuiet_, FriendRules::Rule::TellWhenQuiet}}) {
        action->setCheckable(true);
        // triggered, unlike toggled, is not emitted by setChecked(), so loading the checks in
        // popupFor() writes nothing back.
        connect(action, &QAction::triggered, this,
                [this, rule](bool on) { presence_.setRule(name_, rule, on); });
    }
}

void RulesMenu::popupFor(const QString& name, const QPoint& globalPos) {
    // popup() returns before an entry is chosen, so the name has to be kept for the handlers.
    name_ = name;
    const FriendRules::Rules rules = presence_.rules().of(name);
    mute_->setChecked(rules.mute);
    tellWhenQuiet_->setChecked(rules.tellWhenQuiet);
    setAccessibleName(u"Rules for "_s + Presence::forDisplayLine(name));
    popup(globalPos);
}

bool RulesMenu::isMenuKey(const QKeyEvent& event) {
    // The modifiers must be Shift alone: Ctrl+Shift+F10 does not match.
    return event.key() == Qt::Key_Menu ||
           (event.key() == Qt::Key_F10 && event.modifiers() == Qt::ShiftModifier);
}

QString RulesMenu::describe(const QString& text, const FriendRules::Rules& rules) {
    QStringList parts;
    if (!text.isEmpty())
        parts.append(text);
    if (rules.mute)
        parts.append(u"muted"_s);
    if (rules.tellWhenQuiet)
        parts.append(u"tells you even when quiet"_s);
    return parts.join(u"; "_s);
}
