#pragma once

#include <QByteArray>

namespace brannox::world {

// Writes the whole text with as few write calls as the pipe allows (one for a line), so a reader
// never sees a line of the stand-ins in pieces.
void writeAll(int fd, const QByteArray& text);

} // namespace brannox::world
