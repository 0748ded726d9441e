// The Seen window's head over the rows: each of the 7 days named over its column, with the hours
// 6, 12 and 18 where there is room.
#pragma once

#include "ui/seenscale.h"

#include <QStringList>
#include <QWidget>

class SeenHeader : public QWidget {
    Q_OBJECT
public:
    explicit SeenHeader(const SeenScale& scale, QWidget* parent = nullptr);

    // Takes the scale's days anew (after it changed).
    void refresh();
    // The days' names as shown, oldest first: "Wed 28", …, "today".
    const QStringList& dayLabels() const { return labels_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const SeenScale& scale_;
    QStringList labels_;
};
