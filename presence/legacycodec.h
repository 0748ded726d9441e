// The pre-Unicode encodings of older pages, decoded by the platform's own converter.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace LegacyCodec {

// A legacy encoding of the web: ICU's name for it (Qt's converters on Linux) and its Windows code
// page, where Windows has one. The Windows Qt is built without ICU, so there the system decodes.
struct Encoding {
    QByteArrayView name;
    unsigned codePage = 0;
};

// The encoding a charset label names, as browsers read the label; none for a label of another
// encoding (UTF-8, UTF-16, Windows-1252) or of none at all. The label is lower case, as
// charsetOf() gives it.
std::optional<Encoding> encodingFor(QByteArrayView label);

// The text of the bytes; none where the platform cannot decode the encoding. Bytes that are not
// valid in it become replacement characters.
std::optional<QString> decode(QByteArrayView bytes, const Encoding& encoding);

} // namespace LegacyCodec
