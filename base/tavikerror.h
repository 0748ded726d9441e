// The one error type the program raises; its message goes to the status line unchanged.
#pragma once

#include <QString>
#include <QStringList>

#include <exception>

class TavikError : public std::exception {
public:
    explicit TavikError(QString message);

    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// The message of the exception being handled; call only inside a catch block.
QString currentFailure();

// Runs one part of a handler that may fail on its own; what it raises joins `failures`.
template <typename Part> bool attempt(Part&& part, QStringList& failures) {
    try {
        part();
        return true;
    } catch (...) {
        failures.append(currentFailure());
        return false;
    }
}
