/*
 * Holds the one status line and emits changed() when its text or tone differs from the last. Part
 * failures wait in partFailures_ until pollSucceeded() moves them into pollFailures_, where
 * failing mails are added later. While holdsActionError_ is set, pollWaiting() leaves the line
 * alone.
 */
#include "presence/statusmodel.h"

#include "presence/presencematch.h"

using namespace Qt::StringLiterals;

StatusModel::StatusModel(QObject* parent)
    : QObject(parent) {}

void StatusModel::show(const QString& message, Tone tone) {
    Line line{u"Status: "_s + Presence::forDisplayLine(message), tone};
    if (line == line_)
        return;
    line_ = std::move(line);
    Q_EMIT changed(line_);
}

void StatusModel::pollWaiting(qint64 seconds) {
    if (!holdsActionError_)
        pollAsked(seconds);
}

void StatusModel::pollAsked(qint64 seconds) {
    show(seconds < 1 ? u"checking the chat…"_s : u"checking the chat… %1 s"_s.arg(seconds),
         Tone::Plain);
}

void StatusModel::pollSucceeded(const QStringList& failures) {
    pollFailures_ = failures;
    // Emptied as they are taken, so one successful poll repeats them; a failed poll leaves them
    // waiting.
    pollFailures_.append(std::exchange(partFailures_, {}));
    pollFailures_.removeDuplicates();
    if (pollFailures_.isEmpty()) {
        holdsActionError_ = false;
        show(u"OK"_s, Tone::Ok);
        return;
    }
    // Held like an error of the user's own, or the next poll's wait would cover the failures.
    holdsActionError_ = true;
    showFailures();
}

void StatusModel::pollFailed(const QString& reason) {
    // No error of the user's: the next poll's wait may show over it.
    holdsActionError_ = false;
    show(reason, Tone::Error);
}

void StatusModel::actionFailed(const QString& message) {
    holdsActionError_ = true;
    show(message, Tone::Error);
}

void StatusModel::mailFailed(const QString& reason, bool permanent) {
    pollFailures_.append(permanent ? reason + u"; refused for good, so it is not sent again"_s
                                   : reason);
    // Several mails failing for the same reason show it once.
    pollFailures_.removeDuplicates();
    // The next poll tries again, and its wait may show over this.
    holdsActionError_ = false;
    showFailures();
}

void StatusModel::partFailed(const QString& reason) {
    if (!partFailures_.contains(reason))
        partFailures_.append(reason);
    holdsActionError_ = false;
    show(reason, Tone::Error);
}

void StatusModel::showFailures() {
    show(pollFailures_.join(u"; "_s), Tone::Error);
}
