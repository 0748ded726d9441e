// The friends panel: the roster with each friend's state, adding a friend, saving the file, and
// each friend's rules from their row's context menu.
#pragma once

#include <QFrame>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class PresenceModel;
class QTreeWidget;
class QTreeWidgetItem;
class RulesMenu;

class TFrame2 : public QFrame {
    Q_OBJECT
public:
    // Shows and extends the friends of `presence`.
    explicit TFrame2(PresenceModel& presence, QWidget* parent = nullptr);

    // Rebuilds the list as a snapshot of the roster.
    void rebuildList();

    // Where each friend's seen text comes from ("on since 14:02", "last seen today 13:10–13:55"):
    // each row's tool tip and accessible description, followed by the friend's rules ("muted").
    void setSeenText(std::function<QString(const QString& name)> seenText);
    // Asks it again for every row (the history changed, or time went by); while the panel is
    // hidden, does nothing: opening it rebuilds the list.
    void refreshSeen();

    // The handlers throw; the window shows what they raise.
    void AddFriend();
    void SaveToFile();

    QLabel* friends;
    QTreeWidget* ListView1;
    QLabel* StaticText1;
    QLineEdit* Edit1;
    QPushButton* Button3;
    QPushButton* Button1;
    QPushButton* Button2;
    // The rules of the row a right click, the Menu key or Shift+F10 was on.
    RulesMenu* rulesMenu() const { return rulesMenu_; }

Q_SIGNALS:
    // The roster was written; the window then hides the panels.
    void saved();
    // A friend's row was activated (double click, or Enter): the window shows them in the Seen
    // window. The name is as in the roster.
    void seenRequested(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Each row's tool tip and accessible description: the seen text and the rules.
    void applyDescriptions();
    void showRules(QTreeWidgetItem* item, const QPoint& globalPos);

    PresenceModel& presence_;
    std::function<QString(const QString&)> seenText_;
    RulesMenu* rulesMenu_;
};
