#pragma once

#include "server_catalog/server_catalog.h"

#include <QLatin1String>
#include <QList>
#include <QString>

#include <optional>

namespace brannox {

// The server code meaning that no server was chosen.
inline constexpr QLatin1String autoServerCode{"AUTO"};

// One entry of the server selector.
struct ServerOption {
    QString code; // "AUTO" or a catalog node name
    QString title;
    QString subtitle;

    bool operator==(const ServerOption&) const = default;
};

// The automatic option, then one option per catalog entry in catalog order.
QList<ServerOption> _serverOptionsFromCatalog(const std::optional<ServerCatalogSnapshot>& catalog);

// Maps a stored selection of an older version onto today's node names: country codes become
// their Reality node, the withdrawn NL and a blank value become "AUTO", anything else is kept
// trimmed.
QString _migrateServerCode(const QString& storedCode);

} // namespace brannox
