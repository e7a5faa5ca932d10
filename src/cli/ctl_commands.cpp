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

QByteArray preparedCandidatesJson(const QByteArray& subscription,
                                  const std::optional<QByteArray>& catalog) {
    const auto candidates =
        catalog ? buildWindowsVpnCandidates(subscription,
                                            ServerCatalogSnapshot::fromCache(viewOf(*catalog)))
                : buildWindowsVpnCandidates(subscription);
    Json list = Json::array();
    for (const auto& candidate : candidates) {
        Json object = Json::object();
        object["tag"] = candidate.tag.toStdString();
        object["server"] = candidate.server.toStdString();
        object["serverPort"] = candidate.serverPort;
        object["configJson"] = candidate.configJson.toStdString();
        list.push_back(std::move(object));
    }
    return QByteArray::fromStdString(indentedJson(list) + '\n');
}

QByteArray catalogCacheText(const QByteArray& catalog) {
    return ServerCatalogSnapshot::fromCache(viewOf(catalog)).encodeCache().toUtf8() + '\n';
}

} // namespace brannox::ctl
