/*
 * Turns bytes already in memory into the output text of two commands. The candidate path builds
 * its whole list first and only then renders and hands over one element at a time, while the
 * catalog path decodes a catalog and encodes it again. Both reach the catalog reader through a
 * view that borrows the caller's bytes.
 */
#include "ctl_commands.h"

#include "common/json.h"
#include "server_catalog/server_catalog.h"
#include "vpn_config/windows_vpn_candidates.h"

#include <string_view>

namespace brannox::ctl {

namespace {

std::string_view viewOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

} // namespace

void writePreparedCandidatesJson(const QByteArray& subscription,
                                 const std::optional<QByteArray>& catalog,
                                 const std::function<void(const QByteArray&)>& write) {
    const auto candidates =
        catalog ? buildWindowsVpnCandidates(subscription,
                                            ServerCatalogSnapshot::fromCache(viewOf(*catalog)))
                : buildWindowsVpnCandidates(subscription);
    if (candidates.isEmpty()) {
        write("[]\n");
        return;
    }
    // The same bytes as writing the whole list at once: each element indented one level.
    write("[\n");
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const auto& candidate = candidates[i];
        Json object = Json::object();
        object["tag"] = candidate.tag.toStdString();
        object["server"] = candidate.server.toStdString();
        object["serverPort"] = candidate.serverPort;
        object["configJson"] = candidate.configJson().toStdString();
        const QByteArray element = QByteArray::fromStdString(indentedJson(object));
        // Frees the object before the indented copies are made.
        object = Json();
        // Inner lines need the indent too, so it follows each newline. Two candidates give "[", an
        // element with a comma, one without, then "]".
        QByteArray piece = "  " + QByteArray(element).replace("\n", "\n  ");
        piece += i + 1 < candidates.size() ? ",\n" : "\n";
        write(piece);
    }
    write("]\n");
}

QByteArray catalogCacheText(const QByteArray& catalog) {
    return ServerCatalogSnapshot::fromCache(viewOf(catalog)).encodeCache().toUtf8() + '\n';
}

} // namespace brannox::ctl
