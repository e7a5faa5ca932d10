// A subscription text into candidates: every candidate is a usable node whose configuration is a
// JSON object holding its node with the tag and port the candidate reports, and building with a
// catalog gives what building all and then filtering gives.
#include "fuzz_support.h"

#include "connection_state/candidate_ordering.h"
#include "vpn_config/windows_vpn_candidates.h"

#include <QSet>

using namespace brannox;

namespace {

void checkCandidate(const PreparedVpnCandidate& candidate) {
    FUZZ_CHECK(!candidate.tag.isEmpty() && candidate.tag == candidate.tag.trimmed());
    FUZZ_CHECK(!candidate.server.isEmpty() && candidate.server == candidate.server.trimmed());
    FUZZ_CHECK(candidate.serverPort >= 1 && candidate.serverPort <= 65535);
    const Json config = Json::parse(candidate.configJson().toStdString());
    FUZZ_CHECK(config.is_object());
    // Some VLESS outbound bears its tag and its port as a whole number (an earlier outbound may
    // bear the same tag: the first of equal tags wins, as the subscription wrote them).
    bool found = false;
    for (const Json& outbound : config.at("outbounds")) {
        if (outbound.is_object() && outbound.value("type", Json()) == "vless" &&
            outbound.value("tag", Json()) == candidate.tag.toStdString()) {
            const Json port = outbound.value("server_port", Json());
            found = found || (port.is_number_integer() && port == candidate.serverPort);
        }
    }
    FUZZ_CHECK(found);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text = fuzz::bytesOf(data, size);
    QList<PreparedVpnCandidate> all;
    try {
        all = buildWindowsVpnCandidates(text);
    } catch (const Json::parse_error&) {
        return 0; // not JSON, or nested too deep
    } catch (const Json::type_error&) {
        return 0; // a null inside a rule list
    }
    QSet<QString> tags;
    for (const auto& candidate : all) {
        checkCandidate(candidate);
        FUZZ_CHECK(!tags.contains(candidate.tag));
        tags.insert(candidate.tag);
    }
    // A catalog of every other candidate's name, and one name no node has.
    Json servers = Json::array();
    for (qsizetype i = 0; i < all.size(); i += 2) {
        servers.push_back({{"name", all[i].tag.toStdString()}, {"title", "t"}});
    }
    servers.push_back({{"name", "missing"}, {"title", "t"}});
    const auto catalog = ServerCatalogSnapshot::fromEnvelope(Json{{"servers", servers}});
    FUZZ_CHECK(buildWindowsVpnCandidates(text, catalog) ==
               filterVpnCandidatesByCatalog(all, catalog));
    return 0;
}
