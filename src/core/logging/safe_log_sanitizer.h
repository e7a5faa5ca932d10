#pragma once

#include <QByteArray>
#include <QString>

namespace brannox {

// Removes secrets from a line before it reaches the console or a file: the secret part of
// subscription, reserve and connection links (plain, JSON-escaped, percent-encoded, with
// backslashes or without their scheme), proxy share links and the user information of links,
// bearer tokens and other authorization credentials, cookie values, token parameters, secrets by
// name and UUIDs. A redacted line comes out unchanged when redacted again.
class SafeLogSanitizer {
public:
    static QString redact(const QString& text);

    // The same for text that may not be UTF-8 (a log file, standard input): every byte the
    // redaction leaves alone comes out as it went in, NUL bytes and bytes that are not UTF-8
    // included.
    static QByteArray redactBytes(const QByteArray& bytes);
};

} // namespace brannox
