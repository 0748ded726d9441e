/*
 * Lays out three captioned text boxes and moves their contents to and from the shared
 * UserSettings, with the link also kept in a file looked up by user name. The constructor leaves
 * the boxes empty; load() fills them, and SaveConfig() takes them back, emits userNameChanged()
 * and hides the panel. The settings are held by reference, so they must outlive the panel.
 */
#include "ui/frame/tframe1.h"

#include "desktop/chatlinkfile.h"
#include "desktop/usersettings.h"
#include "ui/onelineedit.h"
#include "ui/panelstyle.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

constexpr int EditLeft = 104;
constexpr int CaptionGap = 8;

} // namespace

TFrame1::TFrame1(UserSettings& settings, QDir workDir, QWidget* parent)
    : QFrame(parent)
    , Label1(new QLabel(u"Username:"_s, this))
    , Label2(new QLabel(u"Destination:"_s, this))
    , Label3(new QLabel(u"Chatlink:"_s, this))
    , Edit1(new QLineEdit(this))
    , Edit2(new QLineEdit(this))
    , Edit3(new QLineEdit(this))
    , Button1(new QPushButton(u"Save"_s, this))
    , Button2(new QPushButton(u"Cancel"_s, this))
    , settings_(settings)
    , workDir_(std::move(workDir)) {
    PanelStyle::apply(this, u"TFrame11"_s);

    const struct {
        QLabel* label;
        QLineEdit* edit;
        const char16_t* name;
        const char16_t* accessible;
        int top;
        int editWidth;
    } rows[] = {
        {Label1, Edit1, u"1", u"Username", 16, 121},
        {Label2, Edit2, u"2", u"Destination", 48, 121},
        {Label3, Edit3, u"3", u"Chatlink", 80, 353},
    };
    // One past the right edge of the widest caption; QRect::right() is left + width - 1, hence the
    // + 1 in the loop.
    int captionsEnd = 0;
    for (const auto& row : rows) {
        row.label->setObjectName(u"Label"_s + QString::fromUtf16(row.name));
        QFont font = row.label->font();
        font.setPixelSize(13);
        row.label->setFont(font);
        row.label->move(24, row.top);
        row.label->adjustSize();
        row.label->setBuddy(row.edit);
        captionsEnd = std::max(captionsEnd, row.label->geometry().right() + 1);
    }
    PanelStyle::placeCaption(Label3, {24, 80, 50, 16});
    // The boxes start at their designed place unless a caption needs that room; the link box
    // keeps its right edge.
    const int editLeft = std::max(EditLeft, captionsEnd + CaptionGap);
    for (const auto& row : rows) {
        row.edit->setObjectName(u"Edit"_s + QString::fromUtf16(row.name));
        // With captionsEnd at 100, editLeft is 108 and the link box gets 104 + 353 - 108 = 349, so
        // it still ends at 457. The other two keep their 121 and shift right.
        const int width = row.edit == Edit3 ? EditLeft + row.editWidth - editLeft : row.editWidth;
        row.edit->setGeometry(editLeft, row.top - 4, width, 21);
        row.edit->setAccessibleName(QString::fromUtf16(row.accessible));
        OneLineEdit::keep(row.edit);
    }
    Button1->setObjectName(u"Button1"_s);
    Button1->setGeometry(56, 128, 75, 25);
    Button2->setObjectName(u"Button2"_s);
    Button2->setGeometry(152, 128, 75, 25);

    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Edit3);
}

void TFrame1::load() {
    Edit1->setText(settings_.UserName);
    Edit2->setText(settings_.Destination);
    ChatLinkFile::read(workDir_, settings_.UserName, settings_.ChatLink);
    Edit3->setText(settings_.ChatLink);
    // A long link shows its beginning ("http://…"), not its tail.
    for (QLineEdit* edit : {Edit1, Edit2, Edit3})
        edit->setCursorPosition(0);
}

// An exception on the way leaves the panel open, with the name and destination already taken over.
void TFrame1::SaveConfig() {
    settings_.UserName = Edit1->text();
    settings_.Destination = Edit2->text();
    // Sent on every save, even when the name is the same. A listener that reads the settings finds
    // the new name and destination but still the previous link.
    Q_EMIT userNameChanged();
    if (Edit3->text() != settings_.ChatLink) {
        // The link in use changes only once it is stored.
        ChatLinkFile::write(workDir_, settings_.UserName, Edit3->text());
        settings_.ChatLink = Edit3->text();
    }
    // Looks under the name just saved: with a new name and an untouched link box, nothing was
    // written above.
    ChatLinkFile::read(workDir_, settings_.UserName, settings_.ChatLink);
    hide();
}
