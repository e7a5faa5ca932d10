#include "vpn_config/windows_vpn_candidates.h"

#include "common/json_parse.h"
#include "vpn_config/windows_normalization.h"

#include <QSet>

#include <algorithm>

namespace brannox {

namespace {

bool isText(const Json& object, std::string_view key, std::string_view text) {
    const Json* value = jsonMember(object, key);
    return value && value->is_string() && value->get_ref<const std::string&>() == text;
}

bool isRetired(const std::string& tag) {
    return isRetiredNodeTag(QString::fromStdString(tag));
}

bool isRetiredVlessNode(const Json& outbound) {
    return outbound.is_object() && isText(outbound, "type", "vless") &&
           isRetired(jsonMemberText(outbound, "tag"));
}

// Removes retired nodes from the outbounds, from selector and URL-test groups, from route rules
// that name them and from route.final, so no candidate's configuration refers to one. The
// subscription is the caller's private copy.
void removeRetiredNodes(Json& subscription) {
    auto& outbounds = subscription["outbounds"].get_ref<Json::array_t&>();
    outbounds.erase(std::remove_if(outbounds.begin(), outbounds.end(), isRetiredVlessNode),
                    outbounds.end());
    // URL-test groups are cleaned like selectors: sing-box refuses to start when a group names
    // an outbound that does not exist.
    for (Json& outbound : outbounds) {
        if (!outbound.is_object() ||
            !(isText(outbound, "type", "selector") || isText(outbound, "type", "urltest"))) {
            continue;
        }
        const auto members = outbound.find("outbounds");
        if (members == outbound.end() || !members->is_array()) {
            continue;
        }
        auto& list = members->get_ref<Json::array_t&>();
        list.erase(
            std::remove_if(list.begin(), list.end(),
                           [](const Json& member) { return isRetired(jsonTextForm(member)); }),
            list.end());
    }

    const auto route = subscription.find("route");
    if (route == subscription.end() || !route->is_object()) {
        return;
    }
    if (const auto rules = route->find("rules"); rules != route->end() && rules->is_array()) {
        auto& list = rules->get_ref<Json::array_t&>();
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const Json& rule) {
                                      return rule.is_object() &&
                                             isRetired(jsonMemberText(rule, "outbound"));
                                  }),
                   list.end());
    }
    if (isRetired(jsonMemberText(*route, "final"))) {
        route->erase("final");
    }
}

// keptTags, when given, holds the lower-case node names to keep; other nodes are skipped before
// the costly copy and normalisation.
QList<PreparedVpnCandidate> buildCandidates(std::string_view text, const QSet<QString>* keptTags) {
    Json subscription = parseJsonText(text);
    if (!subscription.is_object()) {
        return {};
    }
    if (const Json* outbounds = jsonMember(subscription, "outbounds");
        !outbounds || !outbounds->is_array()) {
        return {};
    }
    removeRetiredNodes(subscription);

    QList<PreparedVpnCandidate> candidates;
    QSet<QString> madeTags;
    for (const Json& outbound : subscription["outbounds"]) {
        if (!outbound.is_object() || !isText(outbound, "type", "vless")) {
            continue;
        }
        const QString tag = QString::fromStdString(jsonMemberText(outbound, "tag")).trimmed();
        const QString server = QString::fromStdString(jsonMemberText(outbound, "server")).trimmed();
        const qint64 port = jsonMemberInt(outbound, "server_port", 0);
        if (tag.isEmpty() || server.isEmpty() || port <= 0 || isRetiredNodeTag(tag) ||
            madeTags.contains(tag)) {
            continue;
        }
        madeTags.insert(tag);
        if (keptTags && !keptTags->contains(tag.toLower())) {
            continue;
        }
        Json config = deepCopy(subscription);
        vpn_config::_normalizeSingBoxForWindows(config, tag.toStdString());
        candidates.append(
            PreparedVpnCandidate{tag, server, port, QString::fromStdString(indentedJson(config))});
    }
    return candidates;
}

std::string_view viewOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

} // namespace

QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QByteArray& subscriptionJson) {
    return buildCandidates(viewOf(subscriptionJson), nullptr);
}

QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QString& subscriptionJson) {
    return buildWindowsVpnCandidates(subscriptionJson.toUtf8());
}

QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QByteArray& subscriptionJson,
                                                      const ServerCatalogSnapshot& catalog) {
    const QSet<QString> keptTags = catalog.normalizedNodeTags();
    return buildCandidates(viewOf(subscriptionJson), &keptTags);
}

QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QString& subscriptionJson,
                                                      const ServerCatalogSnapshot& catalog) {
    return buildWindowsVpnCandidates(subscriptionJson.toUtf8(), catalog);
}

} // namespace brannox
