/*
 * Keeps a first-in, first-out script of behaviours in one text file. Adding and taking both read
 * the whole file, change the list and write it back under the world lock, because a partial update
 * would need the same exclusion.
 */
#include "world/behaviour_queue.h"

#include "world/world_files.h"

namespace brannox::world {

namespace {

QStringList readLines(const WorldPaths& paths) {
    QStringList lines;
    // A missing file counts as an empty queue, and the empty piece after the last newline is
    // dropped below.
    const QByteArray content = readWholeFile(paths.singBoxQueueFile()).value_or(QByteArray());
    for (const QByteArray& line : content.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty()) {
            lines.append(text);
        }
    }
    return lines;
}

void writeLines(const WorldPaths& paths, const QStringList& lines) {
    QByteArray content;
    for (const QString& line : lines) {
        content += line.toUtf8() + '\n';
    }
    writeFileAtomically(paths.singBoxQueueFile(), content);
}

} // namespace

void appendBehaviour(const WorldPaths& paths, const QString& line) {
    WorldLock lock(paths.lockFile());
    QStringList lines = readLines(paths);
    lines.append(line.trimmed());
    writeLines(paths, lines);
}

std::optional<QString> takeBehaviour(const WorldPaths& paths, const QString& command) {
    WorldLock lock(paths.lockFile());
    QStringList lines = readLines(paths);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // With "check ok" and "run exit 3" queued, taking "run" passes over the first line and
        // returns "exit 3". A line holding only the command returns empty text, unlike nullopt for
        // nothing queued.
        if (lines[i].section(QLatin1Char(' '), 0, 0) == command) {
            const QString behaviour = lines[i].section(QLatin1Char(' '), 1).trimmed();
            lines.removeAt(i);
            writeLines(paths, lines);
            return behaviour;
        }
    }
    return std::nullopt;
}

QStringList pendingBehaviours(const WorldPaths& paths) {
    WorldLock lock(paths.lockFile());
    return readLines(paths);
}

} // namespace brannox::world
