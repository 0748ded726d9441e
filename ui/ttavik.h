// The program's one window: presence texts, identity and status lines, buttons and two panels.
// It shows what it is told and hands the user's requests on; it keeps no state of its own.
#pragma once

#include "presence/statusmodel.h"
#include "ui/lineslabel.h"
#include "ui/statuslabel.h"
#include "ui/summarylabel.h"

#include <QColor>
#include <QDir>
#include <QRegion>
#include <QWidget>

#include <functional>

class PresenceModel;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class SkinBackdrop;
class TFrame1;
class TFrame2;
class WindowDragger;
struct PresenceUpdate;
struct UserSettings;

class TTavik : public QWidget {
    Q_OBJECT
public:
    static constexpr int PollIntervalMs = 60000;
    // The window is ready for the program's work after its first paint, or this long after it
    // was shown when no paint comes.
    static constexpr int FirstPaintFallbackMs = 1000;
    // Where the window stands on a screen with room for it.
    static constexpr QPoint DesignedPosition{225, 226};
    static inline const QColor OkColour{0, 254, 0};
    // Plainly red, and light enough to read on the dark skin (contrast above 4.5:1).
    static inline const QColor ErrorColour{255, 64, 64};
    static inline const QColor WindowColour{255, 255, 255};
    static inline const QColor FriendsColour{255, 255, 0};
    // The presence texts after a failed poll, until a poll succeeds: dimmed, still readable.
    static inline const QColor StaleColour{150, 150, 150};
    static inline const QColor StaleFriendsColour{150, 150, 60};

    // What the panels show and change, and how a drag is handed to the window system.
    struct Models {
        PresenceModel& presence;
        UserSettings& settings;
        QDir workDir;
        // A friend's seen text, for the friends panel's rows.
        std::function<QString(const QString& name)> seenText;
        // By default QWindow::startSystemMove.
        std::function<void()> startMove;
    };

    explicit TTavik(Models models, QWidget* parent = nullptr);
    ~TTavik() override;

    // Shows the window, inside the available screen; readyForWork() follows once it is painted.
    void showAtStart();

    // What the window is told.
    void PageOk(const PresenceUpdate& update);
    // The presence texts look stale after a failed poll, until one succeeds.
    void showStale(bool stale);
    // The status line: the text whole where it fits its two lines, otherwise cut at a word with
    // an ellipsis, the whole as its tool tip.
    void showStatus(const StatusModel::Line& line);
    void setIdentityLine(const QString& identity);
    // The history changed: the friends panel's seen texts follow.
    void refreshSeen();
    // Restores, raises and activates the window, with a token the desktop handed over.
    void bringToFront(const QByteArray& token = {});

    // Handlers. Each one shows what escapes it on the status line.
    void Button1Click();
    void Button2Click();
    void ChangeUserClick();
    void ChangeFriends();
    void Cancel();
    void SpeedButton3Click();
    void MyExceptionHandler(const QString& message);

    QLabel* Image2;
    SummaryLabel* Label1;
    LinesLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    StatusLabel* Label5;
    QPushButton* Button1;
    QPushButton* Button2;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton3;
    // The panels are built when first opened; null until then.
    TFrame1* TFrame11 = nullptr;
    TFrame2* TFrame21 = nullptr;
    TFrame1* settingsPanel();
    TFrame2* friendsPanel();
    // Ticks every minute from the window's creation on: Button1Click.
    QTimer* Timer1;

Q_SIGNALS:
    // Once: the window was painted (or the fallback's wait is over).
    void readyForWork();
    void updateRequested();
    void chatRequested();
    void seenRequested(const QString& name);
    void userNameChanged();
    // An error escaped a handler.
    void failed(const QString& message);
    // The window was shown or hidden.
    void shownChanged(bool shown);
    // The window was asked to close: the program ends.
    void quitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FormCreate();
    void FormCloseQuery();
    void fitSkinToScreen();
    void panelBuilt(QWidget* panel);
    void painted();
    template <typename Handler> void guarded(Handler&& handler);

    Models models_;
    // Cut from the skin picture; the window takes it when it is made ready to show.
    QRegion shape_;
    WindowDragger* dragger_;
    // The skin under the texts and buttons, which change while the skin does not.
    SkinBackdrop* backdrop_;
    bool painted_ = false;
    // The scale the skin's picture was drawn for.
    qreal skinScale_ = 1;
    bool watchingScreen_ = false;
};
