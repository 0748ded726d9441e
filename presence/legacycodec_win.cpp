#include "presence/legacycodec.h"

#include <windows.h>

#include <limits>

namespace LegacyCodec {

std::optional<QString> decode(QByteArrayView bytes, const Encoding& encoding) {
    if (encoding.codePage == 0 || bytes.size() > std::numeric_limits<int>::max())
        return std::nullopt;
    if (bytes.isEmpty())
        return QString();
    // Without MB_ERR_INVALID_CHARS a byte the code page lacks becomes a replacement character;
    // the ISO-2022 and GB18030 code pages take no other flags anyway.
    const int size = int(bytes.size());
    const int length = MultiByteToWideChar(encoding.codePage, 0, bytes.data(), size, nullptr, 0);
    // Zero: the code page is not installed or not known to this Windows.
    if (length <= 0)
        return std::nullopt;
    QString text(length, Qt::Uninitialized);
    MultiByteToWideChar(encoding.codePage, 0, bytes.data(), size,
                        reinterpret_cast<wchar_t*>(text.data()), length);
    return text;
}

} // namespace LegacyCodec
