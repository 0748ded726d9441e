// The window as one poll of a page leaves it, grabbed with the clock fixed, so that two builds
// (or two platforms) can be compared pixel for pixel. Offscreen by default; QT_QPA_PLATFORM and
// QT_SCALE_FACTOR choose another platform or scale.
// With SECONDS, the window stays shown that long after, for a screenshot of the display; the
// window's place on the screen is printed. With POLLS, "update" is clicked until that many polls
// were made, the clock a second on at each: CLOCK is then the first poll's.
//     window_shot URL OUT.png [CLOCK, as 2003-12-09T21:04:17 [SECONDS [POLLS]]]
#include "app/tavikcore.h"
#include "notify/arrivalnotifier.h"
#include "notify/chime.h"
#include "notify/mailer.h"
#include "presence/statusmodel.h"
#include "ui/ttavik.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

class SilentChime : public Chime {
public:
    void play() override {}
    bool sounds() const override { return false; }
};

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_shot URL OUT.png [CLOCK [SECONDS]]\n");
        return 2;
    }
    auto clock = std::make_shared<QDateTime>(
        argc > 3 ? QDateTime::fromString(QString::fromLocal8Bit(argv[3]), Qt::ISODate)
                 : QDateTime(QDate(2003, 12, 9), QTime(21, 4, 17)));
    const int polls = argc > 5 ? std::max(1, QString::fromLocal8Bit(argv[5]).toInt()) : 1;
    QTemporaryDir folder;
    TavikServices services;
    services.chatPageUrl = QUrl(QString::fromLocal8Bit(argv[1]));
    services.credit = QStringLiteral("window shot");
    services.workDir = QDir(folder.path());
    services.loginUserName = [] { return QStringLiteral("anna"); };
    services.now = [clock] { return *clock; };
    services.chime = std::make_unique<SilentChime>();
    services.quit = [] {};
    TavikCore tavik(std::move(services));
    tavik.start();

    const auto settled = [&] {
        return tavik.status()->line().text != QStringLiteral("Status: ") && !tavik.polling();
    };
    for (int poll = 1; poll <= polls; ++poll) {
        if (poll > 1) {
            *clock = clock->addSecs(1);
            tavik.window()->Button1->click();
        }
        QElapsedTimer waited;
        waited.start();
        while (!settled() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Whatever the poll left to paint is painted.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
        if (!settled()) {
            std::fprintf(stderr, "the poll did not end\n");
            return 1;
        }
    }
    if (!tavik.window()->grab().toImage().save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    const QRect frame = tavik.window()->frameGeometry();
    std::printf("%s\nwindow at %d,%d %dx%d\n", qPrintable(tavik.status()->line().text), frame.x(),
                frame.y(), frame.width(), frame.height());
    std::fflush(stdout);
    if (argc > 4) {
        QElapsedTimer shown;
        shown.start();
        const qint64 hold = qint64(QString::fromLocal8Bit(argv[4]).toDouble() * 1000);
        while (shown.elapsed() < hold)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return 0;
}
