#include "ui/statuslabel.h"

#include "presence/roomreading.h"
#include "ui/fittext.h"

void StatusLabel::showStatus(const QString& message, const QColor& colour) {
    // A new palette repaints the label, even with the same colours.
    if (palette().color(QPalette::WindowText) != colour) {
        QPalette changed = palette();
        changed.setColor(QPalette::WindowText, colour);
        setPalette(changed);
    }
    const QString whole = FitText::bounded(message, RoomReading::ListCharsKept);
    if (accessibleName() == whole)
        return;
    const QRect room = contentsRect();
    if (rows_ == 0)
        rows_ = std::max(1, room.height() / FitText::rowHeight(font()));
    // A text that fits on one row needs no layout to know it fits.
    const FitText::Fitted fitted =
        fontMetrics().horizontalAdvance(message) <= room.width()
            ? FitText::Fitted{message, true}
            : FitText::wrapped(message, font(), room.width(), rows_, FitText::Cut::AtWord);
    if (text() != fitted.text)
        setText(fitted.text);
    FitText::setPlainToolTip(this, fitted.complete ? QString() : whole);
    setAccessibleName(whole);
}
