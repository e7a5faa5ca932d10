#pragma once

#include "common/json.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

namespace brannox {

// The catalog text has the wrong shape (no server list, or a cache that is not an object). The
// API client turns it into a message for the user; other errors pass as they are.
class ServerCatalogFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Tags of the withdrawn Netherlands location: "nl", "nl-…", anything holding "nl-reality" or
// "nether" (letter case ignored). Such nodes never enter the catalog or a configuration.
bool _isRetiredNodeTag(const QString& tag);

// One public server of the catalog.
struct ServerCatalogEntry {
    QString code;        // never empty (falls back to name)
    QString countryCode; // upper case, may be empty
    QString name;        // the node's outbound tag in subscriptions; never empty or retired
    QString title;       // never empty
    QString detail;      // never empty (falls back to name)
    qint64 viewPosition = 0;

    // The entry of one catalog object, or nothing when it is inactive, nameless, titleless or
    // names a retired node.
    static std::optional<ServerCatalogEntry> tryParse(const Json& object);

    // The entry as the cache stores it.
    Json toJson() const;

    bool operator==(const ServerCatalogEntry&) const = default;
};

// The public server list as one value, in the order the service gave it.
struct ServerCatalogSnapshot {
    QList<ServerCatalogEntry> servers;
    QString catalogRevision;
    QString generatedAt;

    // Reads an API answer (or a cached catalog): "servers" must be a list, else
    // ServerCatalogFormatError; entries that do not parse are dropped, and of names equal but
    // for letter case the first wins.
    static ServerCatalogSnapshot fromEnvelope(const Json& envelope);

    // Reads the cache text. Text that is not JSON fails with the reader's parse error, JSON
    // that is not an object with ServerCatalogFormatError; entries pass the same filters again.
    static ServerCatalogSnapshot fromCache(std::string_view text);
    static ServerCatalogSnapshot fromCache(const QString& text);

    // Compact cache text; fromCache of it gives an equal snapshot.
    QString encodeCache() const;

    // The entries' names in lower case; candidate tags are matched against these.
    QSet<QString> normalizedNodeTags() const;

    bool operator==(const ServerCatalogSnapshot&) const = default;
};

} // namespace brannox
