#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Windows-1252, which Qt 6.4's converters do not offer. The five bytes that
// the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the
// control characters of the same number, as Windows itself decodes them, so
// every byte reads as something and reads back the same.
namespace names {

QString fromWindows1252(QByteArrayView bytes);

// Empty when some character has no byte in the code page.
std::optional<QByteArray> toWindows1252(const QString &text);

} // namespace names
