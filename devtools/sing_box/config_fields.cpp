/*
 * Supplies the member names that decide whether a key in a configuration object is known. An
 * accessor builds its set on the first call and hands out a reference to that same set afterwards.
 * Objects with shared options get them through join(), which merges the private dial, listen,
 * legacy inbound and rule sets with the names particular to the object. The sets are flat: they
 * cover one nesting level and say nothing about value types, required members or which members may
 * appear together. The two type lookups at the end scan fixed arrays instead.
 */
#include "sing_box/config_fields.h"

#include <algorithm>
#include <array>

namespace brannox::world::fields {

namespace {

// Takes pointers because an initializer list cannot hold references. Just the views are copied,
// not the characters, so every name passed in must outlive the result; string literals do, a
// temporary std::string would leave dangling keys. A name present in several inputs ends up in the
// result once.
FieldSet join(std::initializer_list<const FieldSet*> sets,
              std::initializer_list<std::string_view> extra) {
    FieldSet result(extra);
    for (const FieldSet* set : sets) {
        result.insert(set->begin(), set->end());
    }
    return result;
}

// Dial fields shared by every outbound that opens connections.
const FieldSet& dialFields() {
    // A function-local static is initialised on first use, and that is thread-safe. It also lets
    // the other accessors call this one from their own initialisers without depending on the order
    // in which globals are constructed.
    static const FieldSet set{"detour",
                              "bind_interface",
                              "inet4_bind_address",
                              "inet6_bind_address",
                              "bind_address_no_port",
                              "routing_mark",
                              "reuse_addr",
                              "netns",
                              "connect_timeout",
                              "tcp_fast_open",
                              "tcp_multi_path",
                              "disable_tcp_keep_alive",
                              "tcp_keep_alive",
                              "tcp_keep_alive_interval",
                              "udp_fragment",
                              "domain_resolver",
                              "domain_strategy",
                              "network_strategy",
                              "network_type",
                              "fallback_network_type",
                              "fallback_delay"};
    return set;
}

// The legacy inbound fields: sing-box 1.13 still reads them and does nothing with them (sniffing
// is a route rule action now).
const FieldSet& legacyInboundFields() {
    // Kept apart from the listen fields because the TUN inbound accepts these names but not the
    // listen ones. `domain_strategy` is also in dialFields(), so removing it here does not affect
    // outbounds.
    static const FieldSet set{"sniff", "sniff_override_destination", "sniff_timeout",
                              "domain_strategy", "udp_disable_domain_unmapping"};
    return set;
}

// Listen fields of inbounds that accept connections.
const FieldSet& listenFields() {
    static const FieldSet set{"listen",
                              "listen_port",
                              "bind_interface",
                              "routing_mark",
                              "reuse_addr",
                              "netns",
                              "tcp_fast_open",
                              "tcp_multi_path",
                              "disable_tcp_keep_alive",
                              "tcp_keep_alive",
                              "tcp_keep_alive_interval",
                              "udp_fragment",
                              "udp_timeout",
                              "detour"};
    // `set` has to be declared first, since join() reads it while this static is being
    // initialised. The 14 listen names and 5 legacy names do not overlap, so callers get 19.
    static const FieldSet withLegacy = join({&set, &legacyInboundFields()}, {});
    return withLegacy;
}

// Match items shared by route rules and DNS rules.
const FieldSet& ruleItems() {
    // `mode` and `rules` belong to logical rules, which combine nested rules, while most of the
    // others are match conditions. One set serves both forms, so a lookup here cannot tell whether
    // `mode` fits the rule's `type`. A name added here becomes acceptable in route rules and DNS
    // rules alike; one that suits a single kind goes into routeRule() or dnsRule().
    static const FieldSet set{"type",
                              "mode",
                              "rules",
                              "invert",
                              "inbound",
                              "ip_version",
                              "network",
                              "auth_user",
                              "protocol",
                              "client",
                              "domain",
                              "domain_suffix",
                              "domain_keyword",
                              "domain_regex",
                              "source_ip_cidr",
                              "source_ip_is_private",
                              "ip_cidr",
                              "ip_is_private",
                              "source_port",
                              "source_port_range",
                              "port",
                              "port_range",
                              "process_name",
                              "process_path",
                              "process_path_regex",
                              "package_name",
                              "user",
                              "user_id",
                              "clash_mode",
                              "network_type",
                              "network_is_expensive",
                              "network_is_constrained",
                              "wifi_ssid",
                              "wifi_bssid",
                              "interface_address",
                              "network_interface_address",
                              "default_interface_address",
                              "rule_set",
                              "rule_set_ip_cidr_match_source",
                              "rule_set_ip_cidr_accept_empty",
                              "action"};
    return set;
}

} // namespace

// Sections such as `dns`, `route` and `log` are just names at this level; what they may contain is
// in the accessor for that section.
const FieldSet& topLevel() {
    static const FieldSet set{"$schema",     "log",       "dns",         "ntp",
                              "certificate", "endpoints", "inbounds",    "outbounds",
                              "route",       "services",  "experimental"};
    return set;
}

const FieldSet& log() {
    static const FieldSet set{"disabled", "level", "output", "timestamp"};
    return set;
}

// `servers` and `rules` hold lists whose entries have their own sets, and `fakeip` is an object
// described by dnsFakeIp().
const FieldSet& dns() {
    static const FieldSet set{"servers",           "rules",          "final",
                              "strategy",          "disable_cache",  "disable_expire",
                              "independent_cache", "cache_capacity", "reverse_mapping",
                              "client_subnet",     "fakeip"};
    return set;
}

const FieldSet& dnsFakeIp() {
    static const FieldSet set{"enabled", "inet4_range", "inet6_range"};
    return set;
}

// The older server form, recognisable by `address`, which packs protocol and host into one string.
// Of the dial fields it takes `detour` alone, and its resolver options carry the `address_`
// prefix.
const FieldSet& legacyDnsServer() {
    static const FieldSet set{"tag",      "address", "address_resolver", "address_strategy",
                              "strategy", "detour",  "client_subnet"};
    return set;
}

// The typed server form, with `server` and `server_port` in place of `address`. The set is a union
// over the server types, so `inet4_range` is found whatever `type` says. The form has to be
// settled before the lookup: a legacy entry tested against this set fails on `address`, and a
// typed one tested against legacyDnsServer() fails on `type`.
const FieldSet& dnsServer() {
    static const FieldSet set =
        join({&dialFields()}, {"type", "tag", "server", "server_port", "path", "headers", "tls",
                               "prefer_go", "inet4_range", "inet6_range", "interface", "endpoint",
                               "accept_default_resolvers", "service", "predefined"});
    return set;
}

// `outbound`, `server`, `strategy`, `method` and `no_drop` are listed both here and in routeRule()
// instead of in ruleItems(). `outbound`, for one, differs in meaning: a DNS rule matches on it,
// while a route rule sends traffic to it. Dropping one of these names from a single list leaves
// the other rule kind accepting it.
const FieldSet& dnsRule() {
    static const FieldSet set =
        join({&ruleItems()},
             {"query_type", "outbound", "server", "disable_cache", "rewrite_ttl", "client_subnet",
              "strategy", "rcode", "answer", "ns", "extra", "method", "no_drop", "ip_accept_any"});
    return set;
}

// The `default_` members apply to the whole section and are not valid inside a rule, where the
// names lack the prefix: `default_network_strategy` here, `network_strategy` in routeRule().
const FieldSet& route() {
    static const FieldSet set{"rules",
                              "rule_set",
                              "final",
                              "auto_detect_interface",
                              "override_android_vpn",
                              "default_interface",
                              "default_mark",
                              "default_domain_resolver",
                              "default_network_strategy",
                              "default_network_type",
                              "default_fallback_network_type",
                              "default_fallback_delay",
                              "find_process",
                              "find_neighbor",
                              "dhcp_lease_files"};
    return set;
}

// Besides the match items this holds the options of the different rule actions, for example
// `sniffer` for sniffing and `override_port` for routing. They are accepted regardless of the
// value of `action`.
const FieldSet& routeRule() {
    static const FieldSet set =
        join({&ruleItems()},
             {"outbound", "override_address", "override_port", "network_strategy", "fallback_delay",
              "udp_disable_domain_unmapping", "udp_connect", "udp_timeout", "tls_fragment",
              "tls_fragment_fallback_delay", "tls_record_fragment", "sniffer", "timeout",
              "strategy", "server", "method", "no_drop", "fallback_network_type"});
    return set;
}

// The three rule-set kinds have separate sets, unlike DNS servers or transports, so a member of
// the wrong kind is caught: `path` is unknown in a remote set, and `url` in a local one.
const FieldSet& remoteRuleSet() {
    static const FieldSet set{"type", "tag", "format", "url", "download_detour", "update_interval"};
    return set;
}

const FieldSet& localRuleSet() {
    static const FieldSet set{"type", "tag", "format", "path"};
    return set;
}

// The rules are written in the configuration itself, so neither `format` nor a location is
// accepted.
const FieldSet& inlineRuleSet() {
    static const FieldSet set{"type", "tag", "rules"};
    return set;
}

const FieldSet& experimental() {
    static const FieldSet set{"cache_file", "clash_api", "v2ray_api", "debug"};
    return set;
}

const FieldSet& cacheFile() {
    static const FieldSet set{"enabled",      "path",       "cache_id",
                              "store_fakeip", "store_rdrc", "rdrc_timeout"};
    return set;
}

// A TUN inbound reads packets from an interface and has no listening socket, so listenFields() is
// not merged in and `listen_port` is unknown here. `udp_timeout` therefore has to be named
// explicitly, although the listen fields contain it too.
const FieldSet& tunInbound() {
    // The address fields merged into `address` in 1.10 are still read, to be refused with their
    // own message when the inbound is created.
    static const FieldSet own{"type",
                              "tag",
                              "interface_name",
                              "mtu",
                              "address",
                              "auto_route",
                              "iproute2_table_index",
                              "iproute2_rule_index",
                              "auto_redirect",
                              "auto_redirect_input_mark",
                              "auto_redirect_output_mark",
                              "auto_redirect_reset_mark",
                              "auto_redirect_nfqueue",
                              "exclude_mptcp",
                              "loopback_address",
                              "strict_route",
                              "route_address",
                              "route_exclude_address",
                              "route_address_set",
                              "route_exclude_address_set",
                              "endpoint_independent_nat",
                              "udp_timeout",
                              "stack",
                              "include_interface",
                              "exclude_interface",
                              "include_uid",
                              "include_uid_range",
                              "exclude_uid",
                              "exclude_uid_range",
                              "include_android_user",
                              "include_package",
                              "exclude_package",
                              "platform",
                              "inet4_address",
                              "inet6_address",
                              "inet4_route_address",
                              "inet6_route_address",
                              "inet4_route_exclude_address",
                              "inet6_route_exclude_address"};
    // Joins the legacy names directly, because taking them through listenFields() would admit the
    // listen options as well.
    static const FieldSet set = join({&own, &legacyInboundFields()}, {});
    return set;
}

// The legacy sniffing names arrive through listenFields(), which already includes them, so they
// are not joined a second time.
const FieldSet& mixedInbound() {
    static const FieldSet set =
        join({&listenFields()}, {"type", "tag", "users", "set_system_proxy"});
    return set;
}

// `tls`, `multiplex` and `transport` are nested objects; their members are in outboundTls(),
// multiplex() and transport(). Dial options such as `detour` sit beside `server` at the same
// level, hence the join.
const FieldSet& vlessOutbound() {
    static const FieldSet set =
        join({&dialFields()}, {"type", "tag", "server", "server_port", "uuid", "flow", "network",
                               "tls", "packet_encoding", "multiplex", "transport"});
    return set;
}

// Has neither `tls` nor `transport`, so a block copied over from a VLESS outbound is reported as
// unknown.
const FieldSet& shadowsocksOutbound() {
    static const FieldSet set =
        join({&dialFields()}, {"type", "tag", "server", "server_port", "method", "password",
                               "plugin", "plugin_opts", "network", "udp_over_tcp", "multiplex"});
    return set;
}

const FieldSet& directOutbound() {
    static const FieldSet set = join({&dialFields()}, {"type", "tag"});
    return set;
}

// Opens no connections, so the dial fields are left out and even `detour` is unknown.
const FieldSet& blockOutbound() {
    static const FieldSet set{"type", "tag"};
    return set;
}

// A group picks among the outbounds it lists and does not dial for itself, so dial options belong
// on the members, not here. `default` exists just for this group kind; urltestOutbound() has the
// probing options instead.
const FieldSet& selectorOutbound() {
    static const FieldSet set{"type", "tag", "outbounds", "default", "interrupt_exist_connections"};
    return set;
}

const FieldSet& urltestOutbound() {
    static const FieldSet set{
        "type",     "tag",       "outbounds",    "url",
        "interval", "tolerance", "idle_timeout", "interrupt_exist_connections"};
    return set;
}

// Describes the client side of TLS. `ech`, `utls` and `reality` are nested objects with sets of
// their own below.
const FieldSet& outboundTls() {
    static const FieldSet set{"enabled",
                              "disable_sni",
                              "server_name",
                              "insecure",
                              "alpn",
                              "min_version",
                              "max_version",
                              "cipher_suites",
                              "curve_preferences",
                              "certificate",
                              "certificate_path",
                              "certificate_public_key_sha256",
                              "client_certificate",
                              "client_certificate_path",
                              "client_key",
                              "client_key_path",
                              "fragment",
                              "fragment_fallback_delay",
                              "record_fragment",
                              "ech",
                              "utls",
                              "reality",
                              "kernel_tx",
                              "kernel_rx"};
    return set;
}

const FieldSet& utls() {
    static const FieldSet set{"enabled", "fingerprint"};
    return set;
}

const FieldSet& reality() {
    static const FieldSet set{"enabled", "public_key", "short_id"};
    return set;
}

const FieldSet& ech() {
    static const FieldSet set{"enabled", "config", "config_path", "query_server_name"};
    return set;
}

// A union over the transport types: `service_name` is for gRPC and `max_early_data` for WebSocket,
// yet both are accepted whatever `type` holds.
const FieldSet& transport() {
    static const FieldSet set{"type",
                              "host",
                              "path",
                              "method",
                              "headers",
                              "idle_timeout",
                              "ping_timeout",
                              "max_early_data",
                              "early_data_header_name",
                              "service_name",
                              "permit_without_stream"};
    return set;
}

// `brutal` is itself an object, but no accessor here lists its members.
const FieldSet& multiplex() {
    static const FieldSet set{"enabled",     "protocol", "max_connections", "min_streams",
                              "max_streams", "padding",  "brutal"};
    return set;
}

} // namespace brannox::world::fields

namespace brannox::world {

// The comparison is exact and case-sensitive, so "TUN" and an empty string are unknown. Keep the
// array size equal to the number of names: a longer list does not compile, while a shorter one is
// padded with empty views and would make an empty type known.
bool isKnownInboundType(std::string_view type) {
    static constexpr std::array<std::string_view, 17> types{
        "tun",       "mixed",  "direct", "socks",    "http",      "shadowsocks",
        "vmess",     "trojan", "naive",  "hysteria", "shadowtls", "tuic",
        "hysteria2", "vless",  "anytls", "redirect", "tproxy"};
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Differs from the inbound list in both directions: "tun", "mixed", "redirect" and "tproxy" are
// inbound types only, while "block", "tor", "ssh", "selector" and "urltest" are outbound types
// only. The array size follows the same rule as above.
bool isKnownOutboundType(std::string_view type) {
    static constexpr std::array<std::string_view, 18> types{
        "direct", "block",    "socks", "http",      "shadowsocks", "vmess",
        "trojan", "hysteria", "vless", "shadowtls", "tuic",        "hysteria2",
        "anytls", "tor",      "ssh",   "selector",  "urltest",     "naive"};
    return std::find(types.begin(), types.end(), type) != types.end();
}

} // namespace brannox::world
