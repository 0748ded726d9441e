// What the status line says, decided in one place: a poll's failure or its wait, an error of the
// user's own action that stays until a poll succeeds, and the failures of what a poll sets off
// (chime, notice, mail) or of a part that goes on beside the polls (the history, the desktop).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class StatusModel : public QObject {
    Q_OBJECT
public:
    enum class Tone { Plain, Ok, Error };
    struct Line {
        // "Status: " and the message, one line of plain text.
        QString text;
        Tone tone = Tone::Plain;
        friend bool operator==(const Line&, const Line&) = default;
    };

    explicit StatusModel(QObject* parent = nullptr);

    const Line& line() const { return line_; }

    // A poll has waited this long; said unless an error of the user's own action shows.
    void pollWaiting(qint64 seconds);
    // The user asked for a poll while one waits: always told how long it has waited.
    void pollAsked(qint64 seconds);
    // A poll succeeded; `failures` are what failed of its own work (the chime, the notice).
    void pollSucceeded(const QStringList& failures);
    void pollFailed(const QString& reason);
    // An error of the user's own action (or of a handler): stays until a poll succeeds.
    void actionFailed(const QString& message);
    // A mail of the last poll's failed; a permanent failure is not tried again.
    void mailFailed(const QString& reason, bool permanent);
    // A part beside the polls failed: said now, and once more with the next poll, so that a
    // poll ending just then does not hide it.
    void partFailed(const QString& reason);

Q_SIGNALS:
    void changed(const StatusModel::Line& line);

private:
    void show(const QString& message, Tone tone);
    void showFailures();

    Line line_{QStringLiteral("Status: "), Tone::Plain};
    // The status line shows an error of the user's own action: a waiting poll leaves it be.
    bool holdsActionError_ = false;
    // What failed of the last poll's work, with its mails as they fail.
    QStringList pollFailures_;
    // Said with the next poll too.
    QStringList partFailures_;
};
