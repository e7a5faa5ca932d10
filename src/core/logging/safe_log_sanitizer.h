#pragma once

#include <QString>

namespace brannox {

// Removes secrets from a line before it reaches the console or a file: the secret part of
// subscription, reserve and connection links, bearer tokens, token parameters and UUIDs.
class SafeLogSanitizer {
public:
    static QString redact(const QString& text);
};

} // namespace brannox
