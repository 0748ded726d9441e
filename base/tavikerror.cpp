/*
 * Keeps each message in UTF-8 too, so the pointer from what() stays valid while the error lives.
 */
#include "base/tavikerror.h"

TavikError::TavikError(QString message)
    : message_(std::move(message))
    , utf8_(message_.toUtf8()) {}

QString currentFailure() {
    try {
        // Rethrown so that the handlers below can sort it by type.
        throw;
    } catch (const TavikError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("Unexpected error");
    }
}
