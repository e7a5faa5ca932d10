// Proof that a tunnel carries traffic: the first check inside every attempt (Telegram or YouTube
// must answer through the new tunnel) and the post-connect check (public address, three
// services) whose texts the status line and the diagnostics show.

#include "app/tamsel_home_state.h"

#include "api/http_exchange.h"
#include "common/errors.h"
#include "common/timed_wait.h"
#include "common/user_texts.h"

#include <QNetworkAccessManager>

#include <memory>

namespace brannox {

namespace {

// Every check talks through a client of its own: a connection kept alive from before the
// tunnel (or through an earlier one) must not answer for the tunnel being checked.
QCoro::Task<HttpResponse> freshExchange(HttpRequestSpec spec) {
    QNetworkAccessManager network;
    std::optional<HttpResponse> response;
    std::exception_ptr failure;
    try {
        response = co_await httpExchange(&network, std::move(spec));
    } catch (...) {
        failure = std::current_exception();
    }
    // The exchange may end inside a signal of its reply, and the manager takes its replies with
    // it: the manager goes only once that signal has returned.
    co_await delayFor(std::chrono::milliseconds(0));
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return std::move(*response);
}

// One echo service's answer: accepted only as a short plain text without markup.
QCoro::Task<void> askIpService(QString address, std::chrono::milliseconds limit,
                               Completer<std::optional<QString>> first,
                               std::shared_ptr<int> pending) {
    std::optional<QString> accepted;
    try {
        HttpRequestSpec spec;
        spec.url = QUrl(address);
        spec.headers = {{"Accept", "text/plain"}};
        spec.limit = limit;
        const HttpResponse response = co_await freshExchange(std::move(spec));
        if (response.status >= 200 && response.status <= 299) {
            const QString text = decodeResponseText(response.body, response.contentType).trimmed();
            if (!text.isEmpty() && text.size() < 80 && !text.contains(QLatin1Char('<'))) {
                accepted = text;
            }
        }
    } catch (const std::exception&) {
        // An unanswered service is a rejected answer.
    }
    if (accepted) {
        first.complete(accepted);
    }
    if (--*pending == 0) {
        first.complete(std::nullopt); // no-op when an answer came first
    }
}

} // namespace

QCoro::Task<bool> TamselHomeState::_checkReachable(QString address) {
    HttpRequestSpec spec;
    spec.url = QUrl(address);
    spec.headers = {{"Accept", "*/*"}, {"Cache-Control", "no-cache"}};
    spec.limit = m_services.timeouts.reachabilityCheck;
    try {
        const HttpResponse response = co_await freshExchange(std::move(spec));
        co_return response.status >= 200 && response.status <= 499;
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> TamselHomeState::_fetchPublicIp() {
    const QStringList services = m_services.deployment.publicIpServices;
    const auto limit = m_services.timeouts.publicIpLookup;
    if (services.isEmpty()) {
        co_return std::optional<QString>();
    }
    Completer<std::optional<QString>> first;
    auto pending = std::make_shared<int>(static_cast<int>(services.size()));
    for (const QString& service : services) {
        // The slower answer is left to finish unobserved; it is still counted, so nothing it
        // uses goes away under it.
        _startBackground(askIpService(service, limit, first, pending));
    }
    const SharedResult<std::optional<QString>> answer = first.result();
    const auto withinLimit = co_await awaitWithin(answer, limit);
    co_return withinLimit ? *withinLimit : std::optional<QString>();
}

QCoro::Task<void> TamselHomeState::_verifyStartedTunnel(int startNumber) {
    _markConnectionStage(texts::stageFirstTraffic());
    auto telegram = _checkReachable(m_services.deployment.telegramTarget);
    auto youtube = _checkReachable(m_services.deployment.youtubeTarget);
    const bool telegramAnswered = co_await telegram;
    const bool youtubeAnswered = co_await youtube;
    _cancelCheck(startNumber);
    if (!telegramAnswered && !youtubeAnswered) {
        throw TamselApiException(texts::serverPassesNoTraffic());
    }
    if (m_work.isOpen()) {
        _changeState([](HomeFields& f) {
            f.trafficVerified = true;
            f.trafficCheckText = texts::firstTrafficConfirmed();
        });
    }
    _logVpn(QStringLiteral("initial tunnel traffic check passed"));
}

QCoro::Task<TrafficCheckResult> TamselHomeState::_verifyVpnTraffic(int startNumber) {
    co_await delayFor(m_services.timeouts.postConnectPause);
    auto publicIp = _fetchPublicIp();
    auto telegram = _checkReachable(m_services.deployment.telegramTarget);
    auto youtube = _checkReachable(m_services.deployment.youtubeTarget);
    auto russianSite = _checkReachable(m_services.deployment.russianSiteTarget);
    const bool telegramAnswered = co_await telegram;
    const bool youtubeAnswered = co_await youtube;
    const bool russianSiteAnswered = co_await russianSite;
    const std::optional<QString> ip = co_await publicIp;

    const auto yesNo = [](bool answered) {
        return answered ? texts::yes() : texts::no();
    };
    // The address before the tunnel is not measured.
    const QString before = texts::ipNotReceived();
    const QString after = ip.value_or(texts::ipNotReceived());
    const QString summary = texts::trafficSummary(
        before, after, yesNo(telegramAnswered), yesNo(youtubeAnswered), yesNo(russianSiteAnswered));
    // After a disconnect the texts still tell what was found; after a newer start they would
    // describe a connection that is not the one shown.
    if (m_work.isOpen() && m_lastStartNumber == startNumber) {
        _changeState([&](HomeFields& f) {
            f.ipBeforeVpn = before;
            f.ipAfterVpn = after;
            f.trafficCheckText = summary;
        });
    }
    // The Russian site only informs the summary; it never fails the check.
    if (!ip) {
        co_return TrafficCheckResult{texts::externalIpNotReceived(), false};
    }
    if (!telegramAnswered) {
        co_return TrafficCheckResult{texts::telegramNotAnsweringThroughVpn(), false};
    }
    if (youtubeAnswered) {
        co_return TrafficCheckResult{summary, true};
    }
    co_return TrafficCheckResult{texts::youtubeNotAnsweringThroughVpn(), false};
}

QCoro::Task<void> TamselHomeState::_refreshTrafficDiagnostics(int startNumber) {
    std::optional<QString> failure;
    try {
        const TrafficCheckResult result = co_await _verifyVpnTraffic(startNumber);
        // After a disconnect the texts are written, the flag is left alone; a later connection
        // gets its own verdict.
        if (!m_work.isOpen() || !m_fields.connected ||
            m_fields.connectionGeneration != startNumber) {
            co_return;
        }
        _changeState([&result](HomeFields& f) { f.trafficVerified = result.ok; });
        _logVpn(QStringLiteral("post-connect traffic check: ") + result.message);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure) {
        _logVpn(QStringLiteral("post-connect traffic check unavailable: ") + *failure);
    }
}

} // namespace brannox
