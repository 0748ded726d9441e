/*
 * Decodes through a QStringDecoder looked up by the encoding's name; codePage plays no part here.
 */
#include "presence/legacycodec.h"

#include <QStringDecoder>

namespace LegacyCodec {

std::optional<QString> decode(QByteArrayView bytes, const Encoding& encoding) {
    QStringDecoder decoder(encoding.name.toByteArray().constData());
    if (!decoder.isValid())
        return std::nullopt;
    return QString(decoder(bytes));
}

} // namespace LegacyCodec
