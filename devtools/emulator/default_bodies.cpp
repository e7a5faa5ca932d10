/*
 * Builds the JSON and HTML that the emulator sends when nothing overrides its answers. The
 * functions hold no state: the same nodes, token or base address give the same body again. The
 * node list feeds both the server catalog and the subscription, and node.tag is what ties the two
 * together. The nodes must already have their ports when the subscription is built, because each
 * port is copied into the result.
 */
#include "emulator/default_bodies.h"

namespace brannox::world {

namespace {

// QString holds UTF-16 and the JSON type takes std::string, so every Qt text passes through here
// as UTF-8, which keeps Cyrillic titles intact.
std::string text(const QString& value) {
    return value.toStdString();
}

} // namespace

Json registerDeviceBody(const QString& deviceId, const QString& token) {
    return Json{{"ok", true}, {"auth_token", text(token)}, {"device_id", text(deviceId)}};
}

Json okBody() {
    return Json{{"ok", true}};
}

Json vpnConfigBody(const QString& subscriptionUrl) {
    return Json{{"ok", true}, {"subscription_url", text(subscriptionUrl)}};
}

// The "name" member carries node.tag, the same text that subscriptionConfig uses as the outbound
// tag, so a catalog entry can be matched to its outbound. Positions count from 1 in list order:
// three nodes get 1, 2 and 3.
Json serverCatalogBody(const QList<WorldNode>& nodes) {
    Json servers = Json::array();
    int position = 1;
    for (const WorldNode& node : nodes) {
        servers.push_back(Json{{"code", text(node.code)},
                               {"country_code", text(node.countryCode)},
                               {"name", text(node.tag)},
                               {"title", text(node.title)},
                               {"detail", text(node.detail)},
                               {"view_position", position++},
                               {"active", true}});
    }
    // The revision and time are constants, so repeated requests give an unchanged catalog as long
    // as the nodes are the same.
    return Json{{"ok", true},
                {"catalog_revision", "2026-12-15.3"},
                {"generated_at", "2026-12-15T09:00:00Z"},
                {"servers", servers}};
}

// downloadBase must have no trailing slash, since the path added to it starts with one. The
// version goes into both the "version" member and the archive's name, so the two can't differ. The
// checksum and size are constants and are not computed from a file.
Json updateManifestBody(const QString& downloadBase) {
    const QString version = QStringLiteral(BRANNOX_WORLD_APP_VERSION);
    return Json{
        {"version", text(version)},
        {"build", BRANNOX_WORLD_APP_BUILD},
        {"download_url", text(downloadBase + QStringLiteral("/download/BrannoxVPN-Windows-") +
                              version + QStringLiteral(".zip"))},
        {"sha256", "9f2c4e6a8b0d1f3a5c7e9b1d3f5a7c9e1b3d5f7a9c1e3b5d7f9a1c3e5b7d9f1a"},
        {"size_bytes", 15728640},
        {"notes", Json::array({"Стабильность подключения", "Исправления интерфейса"})}};
}

// Outbounds, groups, DNS and route rules refer to each other by tag text alone. Renaming a tag
// here means changing every place that names it.
Json subscriptionConfig(const QList<WorldNode>& nodes) {
    Json nodeTags = Json::array();
    Json activeTags = Json::array();
    for (const WorldNode& node : nodes) {
        nodeTags.push_back(text(node.tag));
        // A retired node stays out of the URL test but can still be picked by hand through the
        // selector.
        if (!node.retired) {
            activeTags.push_back(text(node.tag));
        }
    }
    // With nodes A and B, B being retired, the selector offers auto, A and B, while the "auto"
    // group tests only A.
    Json selectorMembers = Json::array({"auto"});
    selectorMembers.insert(selectorMembers.end(), nodeTags.begin(), nodeTags.end());

    Json outbounds = Json::array();
    // The default has to be one of the selector's own members. Here it is the "auto" group, pushed
    // next.
    outbounds.push_back(Json{{"type", "selector"},
                             {"tag", "proxy"},
                             {"outbounds", selectorMembers},
                             {"default", "auto"},
                             {"interrupt_exist_connections", true}});
    outbounds.push_back(Json{{"type", "urltest"},
                             {"tag", "auto"},
                             {"outbounds", activeTags},
                             {"url", "https://www.gstatic.com/generate_204"},
                             {"interval", "3m"},
                             {"tolerance", 50}});
    // The tag must equal the one put in the lists above, or the groups would name an outbound that
    // doesn't exist. The address is a local listener that closes each connection after accepting
    // it, so the emulator never uses the VLESS and TLS values; they are there for the client to
    // read.
    for (const WorldNode& node : nodes) {
        outbounds.push_back(Json{
            {"type", "vless"},
            {"tag", text(node.tag)},
            {"server", "127.0.0.1"},
            {"server_port", node.port},
            {"uuid", text(node.uuid)},
            {"flow", "xtls-rprx-vision"},
            {"packet_encoding", "xudp"},
            {"tls",
             Json{{"enabled", true},
                  {"server_name", "www.microsoft.com"},
                  {"utls", Json{{"enabled", true}, {"fingerprint", "chrome"}}},
                  {"reality", Json{{"enabled", true},
                                   {"public_key", "Zk4dN8wYqv3rC1sXo6bH2uJ5mT9pL0aE7gF3iK8nQ2w"},
                                   {"short_id", "6ba85179e30d4fc2"}}}}}});
    }
    // The route rule for private addresses sends its traffic to this outbound.
    outbounds.push_back(Json{{"type", "direct"}, {"tag", "direct"}});
    // What older panel templates still write; sing-box 1.13 refuses it, the client removes it.
    outbounds.push_back(Json{{"type", "dns"}, {"tag", "dns-out"}});

    // Three links must hold inside this object: the "remote" DNS server goes out through the
    // "proxy" selector, the DNS route rule needs the "dns-out" outbound added above, and the TUN
    // inbound's http_proxy points to port 2412, where the mixed inbound listens.
    return Json{
        {"log", Json{{"level", "warn"}, {"timestamp", false}}},
        {"dns", Json{{"servers", Json::array({Json{{"tag", "remote"},
                                                   {"address", "tls://1.1.1.1"},
                                                   {"detour", "proxy"}},
                                              Json{{"tag", "local"}, {"address", "local"}}})},
                     {"rules", Json::array({Json{{"outbound", "any"}, {"server", "local"}}})},
                     {"final", "remote"},
                     {"strategy", "ipv4_only"}}},
        {"inbounds",
         Json::array({Json{{"type", "tun"},
                           {"tag", "tun-in"},
                           {"interface_name", "sing-tun"},
                           {"address", Json::array({"172.19.0.1/30", "fdfe:dcba:9876::1/126"})},
                           {"auto_route", true},
                           {"strict_route", true},
                           {"stack", "mixed"},
                           {"sniff", true},
                           {"platform", Json{{"http_proxy", Json{{"enabled", true},
                                                                 {"server", "127.0.0.1"},
                                                                 {"server_port", 2412}}}}}},
                      Json{{"type", "mixed"},
                           {"tag", "mixed-in"},
                           {"listen", "127.0.0.1"},
                           {"listen_port", 2412},
                           {"sniff", true},
                           {"sniff_override_destination", true}}})},
        {"outbounds", outbounds},
        {"route",
         Json{{"rules", Json::array({Json{{"action", "sniff"}},
                                     Json{{"protocol", "dns"}, {"outbound", "dns-out"}},
                                     Json{{"ip_is_private", true}, {"outbound", "direct"}}})},
              {"final", "proxy"},
              {"auto_detect_interface", true},
              {"override_android_vpn", true}}}};
}

// The Cyrillic text relies on the bytes being UTF-8, as both the meta tag here and the
// Content-Type sent with the page declare.
QByteArray shopPage() {
    return QByteArray("<!DOCTYPE html><html lang=\"ru\"><head><meta "
                      "charset=\"utf-8\"><title>Интернет-магазин</title>"
                      "</head><body><h1>Интернет-магазин</h1></body></html>\n");
}

} // namespace brannox::world
