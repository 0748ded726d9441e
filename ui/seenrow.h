// One friend's row in the Seen window: the name, then the 7 days with each stretch online a bar,
// a bar's exact times as its tool tip. A screen reader hears the name and a summary (its
// accessible name and description) with the friend's rules; Up and Down move between rows, and a
// right click, the Menu key or Shift+F10 asks for the row's menu.
#pragma once

#include "history/stretch.h"
#include "ui/seenscale.h"

#include <QList>
#include <QWidget>

class SeenRow : public QWidget {
    Q_OBJECT
public:
    // Narrower than this, a stretch seen by one poll would not show.
    static constexpr int MinBarWidth = 3;

    explicit SeenRow(const SeenScale& scale, QWidget* parent = nullptr);

    // The friend (as in the roster), their stretches in the 7 days, and the tool tip text and
    // screen reader summary.
    void setFriend(const QString& name, QList<Stretch> stretches, const QString& seen,
                   const QString& summary);
    // The friend's rules as a screen reader hears them ("muted"), after the summary and the seen
    // text; empty for none.
    void setRules(const QString& rules);
    const QString& name() const { return name_; }
    const QList<Stretch>& stretches() const { return stretches_; }

    // Where the bars lie, and each stretch's bar, as painted.
    QRect strip() const;
    QRect barRect(const Stretch& stretch) const;
    // The tool tip at a point of the row: a bar's times, or the friend's seen text.
    QString toolTipAt(const QPoint& point) const;

    // The room for names, in front of the strip, for this font.
    static int nameWidth(const QFontMetrics& metrics);
    static int rowHeight(const QFontMetrics& metrics);

    QSize sizeHint() const override;

Q_SIGNALS:
    // Up, Down, Page Up, Page Down, Home or End (the key) was pressed: the window moves the
    // focus to another row.
    void stepRequested(int key);
    // The row's context menu was asked for, to show at this point of the screen.
    void menuRequested(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void describe();

    const SeenScale& scale_;
    QString name_;
    QString shownName_;
    QString seen_;
    QString summary_;
    QString rules_;
    QList<Stretch> stretches_;
};
