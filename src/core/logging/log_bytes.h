#pragma once

#include <QByteArray>
#include <QString>

namespace brannox::redaction {

// Bytes that may not be UTF-8 as text the redaction can read, and back: encodeKeepingBytes gives
// back every byte decodeKeepingBytes read, whatever the redaction left of the text around it.
QString decodeKeepingBytes(const QByteArray& bytes);
QByteArray encodeKeepingBytes(const QString& text);

} // namespace brannox::redaction
