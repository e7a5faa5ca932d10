// The home controller's preparation of a connection's configurations: the configuration value
// from the API, the subscription download with the device headers, and the candidates.

#include "app/tamsel_home_state.h"

#include "api/http_exchange.h"
#include "api/tamsel_api_client.h"
#include "common/errors.h"
#include "common/user_texts.h"
#include "connection_state/candidate_ordering.h"
#include "identity/installation_hwid.h"
#include "vpn_config/subscription_format.h"
#include "vpn_config/windows_vpn_candidates.h"

namespace brannox {

void TamselHomeState::_applyDiscoveredNodes(const QList<PreparedVpnCandidate>& candidates) {
    if (!m_fields.serverCatalog) {
        return;
    }
    const QStringList missing = missingCatalogNodes(candidates, *m_fields.serverCatalog);
    if (!missing.isEmpty()) {
        _logVpn(QStringLiteral("subscription is missing public catalog nodes: ") +
                missing.join(QStringLiteral(", ")));
    }
}

QCoro::Task<QString> TamselHomeState::_downloadSubscription(QString link) {
    if (!m_osVersionText) {
        m_osVersionText = m_services.osVersionText ? m_services.osVersionText() : QString();
    }
    HttpRequestSpec spec;
    spec.url = QUrl(link.trimmed(), QUrl::TolerantMode);
    spec.headers = buildSubscriptionDeviceHeaders(m_fields.installationHwid, *m_osVersionText);
    spec.limit = m_services.timeouts.subscriptionDownload;
    HttpFailureMessages messages{texts::subscriptionTimedOut(), texts::noInternetConnection(),
                                 texts::subscriptionDownloadErrorPrefix()};
    const HttpResponse response = co_await httpExchangeForUser(
        m_services.api->network(), std::move(spec), std::move(messages));
    if (response.status < 200 || response.status > 299) {
        throw TamselApiException(texts::subscriptionStatus(response.status));
    }
    // A body invalid in its declared charset fails with the decoder's own error.
    co_return decodeResponseText(response.body, response.contentType);
}

QCoro::Task<PreparedVpnConfig>
TamselHomeState::_fetchPreparedVpnConfig(ServerCatalogSnapshot catalog) {
    const QString value = co_await _fetchVpnConfigValue();
    QString configuration;
    if (_looksLikeSingBoxJson(value)) {
        configuration = value; // an inline configuration is never downloaded
    } else if (!_looksLikeHttpUrl(value)) {
        throw TamselApiException(texts::unsupportedVpnConfig());
    } else {
        configuration = co_await _downloadSubscription(value);
        if (!_looksLikeSingBoxJson(configuration)) {
            throw TamselApiException(texts::noWindowsConfig());
        }
    }
    // Only the nodes that matter are built: those of this connection's catalog (kept) and those
    // of the held catalog (whose absence is logged). Both answers are then exactly those of
    // building every node, also when the held catalog has changed since this one was taken.
    ServerCatalogSnapshot wanted = catalog;
    if (m_fields.serverCatalog) {
        wanted.servers += m_fields.serverCatalog->servers;
    }
    const QList<PreparedVpnCandidate> built = buildWindowsVpnCandidates(
        configuration, wanted, [this](const QString& line) { _logVpn(line); });
    _applyDiscoveredNodes(built);
    PreparedVpnConfig prepared{filterVpnCandidatesByCatalog(built, catalog)};
    if (prepared.candidates.isEmpty()) {
        throw TamselApiException(texts::noCatalogServersInSubscription());
    }
    co_return prepared;
}

} // namespace brannox
