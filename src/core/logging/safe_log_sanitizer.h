#pragma once

#include <QByteArray>
#include <QString>

namespace brannox {

// Removes secrets from a line before it reaches the console or a file: the secret part of
// subscription, reserve and connection links, bearer tokens, token parameters and UUIDs.
class SafeLogSanitizer {
public:
    static QString redact(const QString& text);

    // The same for text that may not be UTF-8 (a log file, standard input): every byte the
    // redaction leaves alone comes out as it went in, NUL bytes and bytes that are not UTF-8
    // included.
    static QByteArray redactBytes(const QByteArray& bytes);
};

} // namespace brannox
