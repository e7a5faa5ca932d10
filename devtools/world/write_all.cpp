/*
 * Repeats write from the first unsent byte until the text is out, giving up silently on zero or an
 * error.
 */
#include "world/write_all.h"

#include <unistd.h>

namespace brannox::world {

void writeAll(int fd, const QByteArray& text) {
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t written =
            ::write(fd, text.constData() + done, static_cast<size_t>(text.size() - done));
        if (written <= 0) {
            return;
        }
        done += written;
    }
}

} // namespace brannox::world
