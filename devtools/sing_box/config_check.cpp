/*
 * Checks the text of a sing-box configuration without running sing-box and words the findings as
 * sing-box would. checkConfig drives three stages: the text is parsed, Decoder walks the document
 * for unknown fields, wrong JSON types and repeated tags, and only a document that passes goes on
 * to findDeprecations and buildError. Those two rely on that order, since they read members of
 * list items without testing again that each item is an object. Decoding stops at the first
 * problem, while the deprecation search collects all it finds and does not prevent a build error
 * from being reported too.
 */
#include "sing_box/config_check.h"

#include "sing_box/config_fields.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <set>

namespace brannox::world {

namespace {

// Names the JSON kind for "cannot unmarshal ..." messages. Whole and fractional numbers both give
// "number", so a message that needs the value itself, as in port(), has to add it.
std::string goKind(const Json& value) {
    if (value.is_object())
        return "object";
    if (value.is_array())
        return "array";
    if (value.is_string())
        return "string";
    if (value.is_boolean())
        return "bool";
    if (value.is_number())
        return "number";
    return "null";
}

// Go's encoding/json wording for a syntax error at a byte offset, with the ": row R, column C"
// that sing-box adds.
std::string syntaxError(const std::string& text, std::size_t byte) {
    // The parser counts bytes from 1 and reports running out of input as one past the end: for the
    // text "{" it gives byte 2 with a size of 1. This test also keeps text[offset] below within
    // the string.
    if (byte == 0 || byte > text.size()) {
        return "unexpected end of JSON input";
    }
    const std::size_t offset = byte - 1;
    // Rows and columns count from 1, and columns count bytes, not characters. For "{\n x}" the
    // parser stops at byte 4, so offset is 3; the line break at index 1 makes row 2 and lineStart
    // 2, and the column is 3 - 2 + 1 = 2.
    std::size_t row = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++row;
            lineStart = i + 1;
        }
    }
    const char c = text[offset];
    // A single quote is shown escaped inside its quotes, as Go prints it; other bytes are put
    // between the quotes unchanged.
    std::string shown = (c == '\'') ? std::string("'\\''") : std::string("'") + c + "'";
    return "invalid character " + shown + " looking for beginning of value: row " +
           std::to_string(row) + ", column " + std::to_string(offset - lineStart + 1);
}

// Walks a parsed document section by section and keeps the first decode error. Its checks return
// true to go on and false once fail() has stored a message, so they chain with && and the order of
// the calls decides which of several errors is reported. Use one object per document, because
// m_error is not reset.
class Decoder {
public:
    // The path is only text for the messages; nothing is opened through it.
    explicit Decoder(std::string displayPath) : m_path(std::move(displayPath)) {}

    // Empty until a check fails. The reference is valid only as long as the Decoder lives.
    const std::optional<std::string>& error() const { return m_error; }

    bool document(const Json& config) {
        if (!config.is_object()) {
            return fail("", "json: cannot unmarshal " + goKind(config) +
                                " into Go value of type option._Options");
        }
        // An empty path stands for the document root, so an unknown top-level field is reported
        // under its bare name. Top-level names come first and tags last; a mistyped field anywhere
        // before therefore hides a repeated tag.
        return members(config, "", fields::topLevel()) &&
               optionalObject(config, "log", fields::log()) && dns(config) && inbounds(config) &&
               outbounds(config) && route(config) && experimental(config) && uniqueTags(config);
    }

private:
    // Returns false in every case so that a caller can write "return fail(...)". A second call
    // would overwrite the first message, which is why callers must stop at the first false. A bad
    // port in the first outbound reads "decode config at <path>: outbounds[0].server_port: json:
    // ...".
    bool fail(const std::string& jsonPath, const std::string& what) {
        m_error = "decode config at " + m_path + ": " +
                  (jsonPath.empty() ? what : jsonPath + ": " + what);
        return false;
    }

    // Gives "log" for the root and "outbounds[0].tls" for a nested key, without a leading dot in
    // the first case.
    static std::string join(const std::string& path, const std::string& key) {
        return path.empty() ? key : path + "." + key;
    }

    static std::string index(const std::string& path, std::size_t i) {
        return path + "[" + std::to_string(i) + "]";
    }

    // Compares names only, one level deep. The values behind known names stay unchecked unless
    // another method looks at them, so a new nested section needs its own call. The object must
    // have been tested with is_object() before.
    bool members(const Json& object, const std::string& path, const FieldSet& known) {
        for (const auto& [key, value] : object.items()) {
            if (!known.count(key)) {
                return fail(join(path, key), "json: unknown field \"" + key + "\"");
            }
        }
        return true;
    }

    // Here null is an error, unlike in optionalObject: a rule list holding [null] fails at its
    // item [0] with "cannot unmarshal null".
    bool objectAt(const Json& value, const std::string& path, const char* goType,
                  const FieldSet& known) {
        if (!value.is_object()) {
            return fail(path, "json: cannot unmarshal " + goKind(value) +
                                  " into Go value of type " + goType);
        }
        return members(value, path, known);
    }

    // An absent member and an explicit null both pass, as Go leaves the field at its zero value
    // for either. The path names the parent, and its default is the root.
    bool optionalObject(const Json& parent, const char* key, const FieldSet& known,
                        const std::string& path = "") {
        const Json* value = jsonMember(parent, key);
        if (!value || value->is_null()) {
            return true;
        }
        return objectAt(*value, join(path, key), "option.Options", known);
    }

    // Has three outcomes: false after an error, true with *list null when the member is absent or
    // null, and true with *list pointing to an array. Callers must therefore test the pointer
    // before looping, even after success. The pointer leads into the parent document and is not
    // owned.
    bool listAt(const Json& parent, const char* key, const std::string& path, const char* goType,
                const Json** list) {
        *list = jsonMember(parent, key);
        if (!*list || (*list)->is_null()) {
            *list = nullptr;
            return true;
        }
        if (!(*list)->is_array()) {
            return fail(join(path, key), "json: cannot unmarshal " + goKind(**list) +
                                             " into Go value of type " + goType);
        }
        return true;
    }

    // Checks the element types only. An empty list passes here; for outbound groups buildError
    // refuses it later.
    bool stringList(const Json& parent, const char* key, const std::string& path) {
        const Json* list = nullptr;
        if (!listAt(parent, key, path, "[]string", &list)) {
            return false;
        }
        if (!list) {
            return true;
        }
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (!(*list)[i].is_string()) {
                return fail(index(join(path, key), i), "json: cannot unmarshal " +
                                                           goKind((*list)[i]) +
                                                           " into Go value of type string");
            }
        }
        return true;
    }

    // A missing or null port is accepted at this stage. A string such as "443" fails with the kind
    // in the message, while a number that does not fit fails with the number itself.
    bool port(const Json& object, const std::string& path) {
        const Json* value = jsonMember(object, "server_port");
        if (!value || value->is_null()) {
            return true;
        }
        const std::string where = join(path, "server_port");
        if (!value->is_number()) {
            return fail(where, "json: cannot unmarshal " + goKind(*value) +
                                   " into Go value of type uint16");
        }
        // Accepts whole numbers from 0 to 65535. 443.0 is refused because it was parsed as a
        // floating-point number, and 70000 and -1 because of the range. Comparing as double keeps
        // a huge or negative integer from wrapping into the range.
        if (!value->is_number_integer() || value->get<double>() < 0 ||
            value->get<double>() > 65535) {
            return fail(where, "json: cannot unmarshal number " + value->dump() +
                                   " into Go value of type uint16");
        }
        return true;
    }

    // Goes through the section itself, then fakeip, servers and rules, and reports the first
    // failure in that order.
    bool dns(const Json& config) {
        const Json* dnsSection = jsonMember(config, "dns");
        if (!dnsSection || dnsSection->is_null()) {
            return true;
        }
        if (!objectAt(*dnsSection, "dns", "option.DNSOptions", fields::dns()) ||
            !optionalObject(*dnsSection, "fakeip", fields::dnsFakeIp(), "dns")) {
            return false;
        }
        const Json* servers = nullptr;
        if (!listAt(*dnsSection, "servers", "dns", "[]option.DNSServerOptions", &servers)) {
            return false;
        }
        for (std::size_t i = 0; servers && i < servers->size(); ++i) {
            const Json& server = (*servers)[i];
            // An object without "type" is in the old server format and has its own set of allowed
            // fields. It decodes here and is reported as deprecated by findDeprecations. An item
            // that is no object counts as not legacy, and objectAt then reports its kind.
            const bool legacy = server.is_object() && !jsonMember(server, "type");
            if (!objectAt(server, index("dns.servers", i), "option.DNSServerOptions",
                          legacy ? fields::legacyDnsServer() : fields::dnsServer())) {
                return false;
            }
        }
        const Json* rules = nullptr;
        if (!listAt(*dnsSection, "rules", "dns", "[]option.DNSRule", &rules)) {
            return false;
        }
        for (std::size_t i = 0; rules && i < rules->size(); ++i) {
            if (!objectAt((*rules)[i], index("dns.rules", i), "option.DNSRule",
                          fields::dnsRule())) {
                return false;
            }
        }
        return true;
    }

    // The type is settled before the fields, because the type decides which fields are allowed.
    bool inbounds(const Json& config) {
        const Json* list = nullptr;
        if (!listAt(config, "inbounds", "", "[]option.Inbound", &list)) {
            return false;
        }
        for (std::size_t i = 0; list && i < list->size(); ++i) {
            const Json& inbound = (*list)[i];
            const std::string path = index("inbounds", i);
            if (!inbound.is_object()) {
                return fail(path, "json: cannot unmarshal " + goKind(inbound) +
                                      " into Go value of type option.Inbound");
            }
            const std::string type = jsonMemberText(inbound, "type");
            if (!isKnownInboundType(type)) {
                return fail(path, "unknown inbound type: " + type);
            }
            // Only tun and mixed inbounds have their field names checked. Any other type that
            // isKnownInboundType accepts passes with whatever fields it has.
            if (type == "tun" && !members(inbound, path, fields::tunInbound())) {
                return false;
            }
            if (type == "mixed" && !members(inbound, path, fields::mixedInbound())) {
                return false;
            }
        }
        return true;
    }

    // Each nested object is checked only after the one around it, with paths such as
    // "outbounds[2].tls.reality". Whether the options fit together is left to realityError.
    bool tls(const Json& outbound, const std::string& path) {
        const Json* tlsOptions = jsonMember(outbound, "tls");
        if (!tlsOptions || tlsOptions->is_null()) {
            return true;
        }
        const std::string tlsPath = join(path, "tls");
        return objectAt(*tlsOptions, tlsPath, "option.OutboundTLSOptions", fields::outboundTls()) &&
               optionalObject(*tlsOptions, "utls", fields::utls(), tlsPath) &&
               optionalObject(*tlsOptions, "reality", fields::reality(), tlsPath) &&
               optionalObject(*tlsOptions, "ech", fields::ech(), tlsPath);
    }

    // Runs in steps for each outbound: object, type, field names, then the nested parts that the
    // type has. The first bad outbound ends the walk.
    bool outbounds(const Json& config) {
        const Json* list = nullptr;
        if (!listAt(config, "outbounds", "", "[]option.Outbound", &list)) {
            return false;
        }
        for (std::size_t i = 0; list && i < list->size(); ++i) {
            const Json& outbound = (*list)[i];
            const std::string path = index("outbounds", i);
            if (!outbound.is_object()) {
                return fail(path, "json: cannot unmarshal " + goKind(outbound) +
                                      " into Go value of type option.Outbound");
            }
            const std::string type = jsonMemberText(outbound, "type");
            // Tested ahead of the general type lookup so that this removed type gets its own
            // message, with the advice on what to use instead.
            if (type == "dns") {
                return fail(path, "dns outbound is deprecated in sing-box 1.11.0 and removed in "
                                  "sing-box 1.13.0, use rule actions instead");
            }
            if (!isKnownOutboundType(type)) {
                return fail(path, "unknown outbound type: " + type);
            }
            // Stays null for a known type without a field set here, and the field names of such an
            // outbound are then not checked. Supporting another type in full takes a line below.
            const FieldSet* known = nullptr;
            if (type == "vless")
                known = &fields::vlessOutbound();
            if (type == "shadowsocks")
                known = &fields::shadowsocksOutbound();
            if (type == "direct")
                known = &fields::directOutbound();
            if (type == "block")
                known = &fields::blockOutbound();
            if (type == "selector")
                known = &fields::selectorOutbound();
            if (type == "urltest")
                known = &fields::urltestOutbound();
            if (known && !members(outbound, path, *known)) {
                return false;
            }
            // These two types connect to a server, so they share the checks of port, TLS,
            // transport and multiplex. The first failure in that order is the one reported.
            if ((type == "vless" || type == "shadowsocks") &&
                (!port(outbound, path) || !tls(outbound, path) ||
                 !optionalObject(outbound, "transport", fields::transport(), path) ||
                 !optionalObject(outbound, "multiplex", fields::multiplex(), path))) {
                return false;
            }
            // Only the form of the member list is checked here, not whether the named outbounds
            // exist.
            if ((type == "selector" || type == "urltest") &&
                !stringList(outbound, "outbounds", path)) {
                return false;
            }
        }
        return true;
    }

    // Checks the section, then its rules, then its rule sets. Rules are checked for field names
    // only; rule sets also depend on their type.
    bool route(const Json& config) {
        const Json* routeSection = jsonMember(config, "route");
        if (!routeSection || routeSection->is_null()) {
            return true;
        }
        if (!objectAt(*routeSection, "route", "option.RouteOptions", fields::route())) {
            return false;
        }
        const Json* rules = nullptr;
        if (!listAt(*routeSection, "rules", "route", "[]option.Rule", &rules)) {
            return false;
        }
        for (std::size_t i = 0; rules && i < rules->size(); ++i) {
            if (!objectAt((*rules)[i], index("route.rules", i), "option.Rule",
                          fields::routeRule())) {
                return false;
            }
        }
        const Json* ruleSets = nullptr;
        if (!listAt(*routeSection, "rule_set", "route", "[]option.RuleSet", &ruleSets)) {
            return false;
        }
        for (std::size_t i = 0; ruleSets && i < ruleSets->size(); ++i) {
            if (!ruleSet((*ruleSets)[i], index("route.rule_set", i))) {
                return false;
            }
        }
        return true;
    }

    // The type selects the allowed fields, so a field that belongs to another kind of rule set is
    // reported as unknown.
    bool ruleSet(const Json& set, const std::string& path) {
        if (!set.is_object()) {
            return fail(path, "json: cannot unmarshal " + goKind(set) +
                                  " into Go value of type option.RuleSet");
        }
        const std::string type = jsonMemberText(set, "type");
        if (type == "remote") {
            return members(set, path, fields::remoteRuleSet());
        }
        if (type == "local") {
            return members(set, path, fields::localRuleSet());
        }
        // An empty type is read as inline.
        if (type == "inline" || type.empty()) {
            return members(set, path, fields::inlineRuleSet());
        }
        return fail(path, "unknown rule-set type: " + type);
    }

    // Of the nested sections only cache_file is looked into; the others are checked by name alone.
    bool experimental(const Json& config) {
        const Json* section = jsonMember(config, "experimental");
        if (!section || section->is_null()) {
            return true;
        }
        return objectAt(*section, "experimental", "option.ExperimentalOptions",
                        fields::experimental()) &&
               optionalObject(*section, "cache_file", fields::cacheFile(), "experimental");
    }

    // Checked once the whole document has decoded; an untagged item is named by its index.
    bool uniqueTags(const Json& config) {
        // Returns the first repeated tag, or an empty string when there is none. That is
        // unambiguous, since an empty tag has been replaced by its index before the comparison.
        // The caller owns the set, which lets one set span several lists.
        const auto duplicate = [](const Json* list, std::set<std::string>& seen) -> std::string {
            for (std::size_t i = 0; list && list->is_array() && i < list->size(); ++i) {
                std::string tag = jsonMemberText((*list)[i], "tag");
                if (tag.empty()) {
                    // The index can collide with a written tag: with a first item tagged "1" and a
                    // second one without a tag, both count as "1" and are reported as duplicates.
                    tag = std::to_string(i);
                }
                if (!seen.insert(tag).second) {
                    return tag;
                }
            }
            return {};
        };
        std::set<std::string> inboundTags;
        if (const std::string tag = duplicate(jsonMember(config, "inbounds"), inboundTags);
            !tag.empty()) {
            return fail("", "duplicate inbound tag: " + tag);
        }
        // Outbounds and endpoints share one set because they share one space of names. An outbound
        // and an endpoint with the same tag collide, while an inbound may reuse an outbound's tag.
        std::set<std::string> outboundTags;
        for (const char* key : {"outbounds", "endpoints"}) {
            if (const std::string tag = duplicate(jsonMember(config, key), outboundTags);
                !tag.empty()) {
                return fail("", "duplicate outbound/endpoint tag: " + tag);
            }
        }
        return true;
    }

    std::string m_path;
    // Holds the complete message, with the display path already in front.
    std::optional<std::string> m_error;
};

// Expects a document that Decoder has accepted. Each kind is reported at most once, however many
// items use it, and in the order of the checks below, not in document order. Each entry pairs the
// name of the switch for that feature with its message.
std::vector<Deprecation> findDeprecations(const Json& config) {
    std::vector<Deprecation> found;
    const Json* dnsSection = jsonMember(config, "dns");
    const Json* servers = dnsSection ? jsonMember(*dnsSection, "servers") : nullptr;
    const Json* rules = dnsSection ? jsonMember(*dnsSection, "rules") : nullptr;
    const Json* fakeIp = dnsSection ? jsonMember(*dnsSection, "fakeip") : nullptr;
    // An absent list, or a value that is not an array, counts as having no match.
    const auto any = [](const Json* list, auto predicate) {
        return list && list->is_array() && std::any_of(list->begin(), list->end(), predicate);
    };
    if (any(servers,
            [](const Json& server) { return server.is_object() && !jsonMember(server, "type"); })) {
        found.push_back(
            {"ENABLE_DEPRECATED_LEGACY_DNS_SERVERS",
             "legacy DNS servers is deprecated in sing-box 1.12.0 and will be removed in "
             "sing-box 1.14.0, checkout documentation for migration: "
             "https://sing-box.sagernet.org/migration/#migrate-to-new-dns-server-formats"});
    }
    // Only the JSON value true counts; a fakeip section that is present but disabled is not
    // reported.
    if (fakeIp && jsonMember(*fakeIp, "enabled") && *jsonMember(*fakeIp, "enabled") == true) {
        found.push_back(
            {"ENABLE_DEPRECATED_LEGACY_DNS_FAKEIP_OPTIONS",
             "legacy DNS fakeip options is deprecated in sing-box 1.12.0 and will be removed in "
             "sing-box 1.14.0, checkout documentation for migration: "
             "https://sing-box.sagernet.org/migration/#migrate-to-new-dns-server-formats"});
    }
    if (any(rules, [](const Json& rule) { return jsonMember(rule, "outbound") != nullptr; })) {
        found.push_back(
            {"ENABLE_DEPRECATED_OUTBOUND_DNS_RULE_ITEM",
             "outbound DNS rule item is deprecated in sing-box 1.12.0 and will be removed in "
             "sing-box 1.14.0, checkout documentation for migration: "
             "https://sing-box.sagernet.org/migration/"
             "#migrate-outbound-dns-rule-items-to-domain-resolver"});
    }
    const Json* routeSection = jsonMember(config, "route");
    // The presence of the member is enough, whatever its value, and it settles the question for
    // all outbounds at once.
    const bool defaultResolver =
        routeSection && jsonMember(*routeSection, "default_domain_resolver");
    const auto dialsDomainWithoutResolver = [](const Json& outbound) {
        const std::string server = jsonMemberText(outbound, "server");
        return !server.empty() && QHostAddress(QString::fromStdString(server)).isNull() &&
               !jsonMember(outbound, "domain_resolver");
    };
    if (!defaultResolver && any(jsonMember(config, "outbounds"), dialsDomainWithoutResolver)) {
        found.push_back(
            {"ENABLE_DEPRECATED_MISSING_DOMAIN_RESOLVER",
             "missing `route.default_domain_resolver` or `domain_resolver` in dial fields is "
             "deprecated in sing-box 1.12.0 and will be removed in sing-box 1.14.0, checkout "
             "documentation for migration: "
             "https://sing-box.sagernet.org/migration/"
             "#migrate-outbound-dns-rule-items-to-domain-resolver"});
    }
    // Any strategy but the default ("as_is", or none) on an outbound's dial fields.
    const auto legacyDomainStrategy = [](const Json& outbound) {
        const std::string strategy = jsonMemberText(outbound, "domain_strategy");
        return !strategy.empty() && strategy != "as_is";
    };
    if (any(jsonMember(config, "outbounds"), legacyDomainStrategy)) {
        found.push_back(
            {"ENABLE_DEPRECATED_LEGACY_DOMAIN_STRATEGY_OPTIONS",
             "legacy domain strategy options is deprecated in sing-box 1.12.0 and will be "
             "removed in sing-box 1.14.0, checkout documentation for migration: "
             "https://sing-box.sagernet.org/migration/#migrate-domain-strategy-options"});
    }
    return found;
}

// The fields sing-box 1.10 merged into `address` and friends; 1.12 refuses them when it creates
// the TUN inbound.
bool usesLegacyTunAddressFields(const Json& inbound) {
    for (const char* key :
         {"inet4_address", "inet6_address", "inet4_route_address", "inet6_route_address",
          "inet4_route_exclude_address", "inet6_route_exclude_address"}) {
        const Json* value = jsonMember(inbound, key);
        // Null and an empty array count as not set. Any other value counts, an empty string
        // included.
        if (value && !value->is_null() && !(value->is_array() && value->empty())) {
            return true;
        }
    }
    return false;
}

// Go's base64.RawURLEncoding.DecodeString: the URL alphabet without padding; line ends are
// skipped. Gives the decoded length, or the byte offset of the first character it refuses.
struct Base64Decoded {
    // Number of decoded bytes; it has a meaning only while badByte is empty. The bytes themselves
    // are not kept, as only their number is checked.
    std::size_t length = 0;
    // Offset from 0 into the original text, so skipped line ends are counted in it.
    std::optional<std::size_t> badByte;
};

Base64Decoded decodeRawUrlBase64(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    Base64Decoded result;
    std::size_t characters = 0;
    std::size_t last = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            continue;
        }
        if (alphabet.find(text[i]) == std::string::npos) {
            result.badByte = i;
            return result;
        }
        ++characters;
        last = i;
    }
    // Each character carries 6 bits, so a single one left over after the groups of four is short
    // of a byte. "AAAAA" is refused with offset 4, its last character.
    if (characters % 4 == 1) {
        result.badByte = last; // one character cannot hold a whole byte
        return result;
    }
    // Four characters give 3 bytes, and a rest of 2 or 3 gives 1 or 2 more. A 32-byte key has 43
    // characters: 43 / 4 * 3 = 30, plus 3 - 1 = 2. With a padding "=" behind it, the same key is
    // refused at byte 43.
    result.length = characters / 4 * 3 + (characters % 4 == 0 ? 0 : characters % 4 - 1);
    return result;
}

// What sing-box's Reality client refuses when the outbound is created: Reality needs uTLS, and
// the server's public key is an X25519 key, 32 bytes in the URL alphabet of base64.
std::optional<std::string> realityError(const Json& outbound) {
    const Json* tls = jsonMember(outbound, "tls");
    const Json* reality = tls ? jsonMember(*tls, "reality") : nullptr;
    // A missing object, a missing flag and any value other than the JSON value true all count as
    // off, so the string "true" enables nothing.
    const auto enabled = [](const Json* object) {
        const Json* flag = object ? jsonMember(*object, "enabled") : nullptr;
        return flag && *flag == true;
    };
    // Reality has an effect only with TLS switched on around it, so a bad key in a disabled
    // section is not reported.
    if (!enabled(tls) || !enabled(reality)) {
        return std::nullopt;
    }
    if (!enabled(jsonMember(*tls, "utls"))) {
        return "uTLS is required by reality client";
    }
    const Base64Decoded key = decodeRawUrlBase64(jsonMemberText(*reality, "public_key"));
    if (key.badByte) {
        return "decode public_key: illegal base64 data at input byte " +
               std::to_string(*key.badByte);
    }
    // The text was proper base64 but has the wrong size; an empty key, with length 0, ends here
    // too.
    if (key.length != 32) {
        return "invalid public_key";
    }
    return std::nullopt;
}

// What creating the service (check and run alike) refuses. Tags that must exist are looked up
// only when the service starts (serviceStartError).
std::optional<std::string> buildError(const Json& config) {
    // Inbounds are examined before outbounds, and the first refusal is returned alone.
    const Json* inboundList = jsonMember(config, "inbounds");
    for (std::size_t i = 0; inboundList && inboundList->is_array() && i < inboundList->size();
         ++i) {
        const Json& inbound = (*inboundList)[i];
        if (jsonMemberText(inbound, "type") != "tun") {
            continue;
        }
        // The index counts every inbound, including the skipped ones: a tun inbound behind one
        // mixed inbound is inbound[1].
        const std::string prefix = "initialize inbound[" + std::to_string(i) + "]: ";
        if (usesLegacyTunAddressFields(inbound)) {
            return prefix + "legacy tun address fields are deprecated in sing-box 1.10.0 and "
                            "removed in sing-box 1.12.0";
        }
        const Json* address = jsonMember(inbound, "address");
        // An address that is null or an empty array is treated like a missing one.
        if (!address || address->empty()) {
            return prefix + "missing interface address";
        }
    }
    const Json* outboundList = jsonMember(config, "outbounds");
    for (std::size_t i = 0; outboundList && outboundList->is_array() && i < outboundList->size();
         ++i) {
        const Json& outbound = (*outboundList)[i];
        const std::string type = jsonMemberText(outbound, "type");
        const Json* members = jsonMember(outbound, "outbounds");
        const std::string prefix = "initialize outbound[" + std::to_string(i) + "]: ";
        // A group without members has nothing to choose from. Decoding lets an empty or absent
        // list through, so it is refused here.
        if ((type == "selector" || type == "urltest") && (!members || members->empty())) {
            return prefix + "missing tags";
        }
        if (const auto error = realityError(outbound)) {
            return prefix + *error;
        }
    }
    return std::nullopt;
}

} // namespace

// Compares exactly, with the same six spellings that Go's strconv.ParseBool takes as true. Mixed
// forms such as "tRUE", or "yes", leave the switch off.
bool deprecationSwitchOn(const QString& value) {
    static const QStringList trueValues{QStringLiteral("1"),    QStringLiteral("t"),
                                        QStringLiteral("T"),    QStringLiteral("TRUE"),
                                        QStringLiteral("true"), QStringLiteral("True")};
    return trueValues.contains(value);
}

// Look at decodeError first: when it is set, the deprecations and the build error were not
// computed, and their absence says nothing about the configuration. Without it, both may be filled
// at once, and it is for the caller to weigh the deprecations against their switches.
ConfigCheckResult checkConfig(std::string_view displayPath, const std::string& text) {
    ConfigCheckResult result;
    const std::string path(displayPath);
    try {
        // The third argument makes the parser throw on a syntax error, which the handler below
        // depends on. Comments in the text are skipped instead of being refused.
        result.config = Json::parse(text, nullptr, true, /*ignore_comments=*/true);
    } catch (const Json::parse_error& error) {
        result.decodeError = "decode config at " + path + ": " + syntaxError(text, error.byte);
        return result;
    }
    Decoder decoder(path);
    if (!decoder.document(result.config)) {
        // The parsed document stays in result.config even when decoding fails; after a syntax
        // error it does not, since the assignment never took place.
        result.decodeError = decoder.error();
        return result;
    }
    result.deprecations = findDeprecations(result.config);
    result.buildError = buildError(result.config);
    return result;
}

} // namespace brannox::world
