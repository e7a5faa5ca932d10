/*
 * Builds the choices of the server selector and brings stored selections in line with them.
 * Options are identified by node name, and the migration turns old country codes into such names
 * or into the automatic code.
 */
#include "server_catalog/server_options.h"

#include "common/user_texts.h"

namespace brannox {

QList<ServerOption> _serverOptionsFromCatalog(const std::optional<ServerCatalogSnapshot>& catalog) {
    QList<ServerOption> options;
    options.append(ServerOption{QString(autoServerCode), texts::autoServerTitle(),
                                texts::autoServerSubtitle()});
    if (catalog) {
        for (const auto& entry : catalog->servers) {
            // The option's code is the entry's name, not its code, matching the node names that
            // _migrateServerCode returns.
            options.append(ServerOption{entry.name, entry.title, entry.detail});
        }
    }
    return options;
}

QString _migrateServerCode(const QString& storedCode) {
    const QString trimmed = storedCode.trimmed();
    // Upper case serves only for comparing: " de " becomes "DE-Reality", while " de-reality "
    // comes back as "de-reality".
    const QString upper = trimmed.toUpper();
    if (trimmed.isEmpty() || upper == QLatin1String("NL")) {
        return QString(autoServerCode);
    }
    if (upper == QLatin1String("DE")) {
        return QStringLiteral("DE-Reality");
    }
    if (upper == QLatin1String("FI")) {
        return QStringLiteral("FI-Reality");
    }
    if (upper == QLatin1String("PL")) {
        return QStringLiteral("PL-Reality");
    }
    // There is no Swedish node under SE; both codes meant the one SW node.
    if (upper == QLatin1String("SE") || upper == QLatin1String("SW")) {
        return QStringLiteral("SW-Reality");
    }
    return trimmed;
}

} // namespace brannox
