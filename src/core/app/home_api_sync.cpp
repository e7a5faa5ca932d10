// The home controller's exchanges with the service API: the token obtained once per
// installation, the VPN configuration value and the start-up synchronisation.

#include "app/tamsel_home_state.h"

#include "api/tamsel_api_client.h"
#include "common/errors.h"
#include "common/user_texts.h"
#include "identity/device_id.h"

namespace brannox {

QCoro::Task<QString> TamselHomeState::_ensureApiToken() {
    if (!m_fields.authToken.isEmpty()) {
        // A copy: QCoro's co_return moves from any non-const lvalue, the field included.
        const QString token = m_fields.authToken;
        co_return token;
    }
    // Concurrent callers (the start-up sync and a press of Connect) share one registration.
    co_return co_await m_apiTokenFlight.run([this] { return _registerApiToken(); });
}

QCoro::Task<QString> TamselHomeState::_registerApiToken() {
    if (!m_fields.authToken.isEmpty()) {
        const QString token = m_fields.authToken; // another registration finished meanwhile
        co_return token;
    }
    const QString sentId = m_fields.deviceId.isEmpty() ? _newWindowsDeviceId() : m_fields.deviceId;
    const Json answer = co_await m_services.api->registerDevice(sentId);
    const QString token = QString::fromStdString(jsonMemberText(answer, "auth_token"));
    if (token.isEmpty()) {
        throw TamselApiException(texts::noAppToken());
    }
    if (m_work.isOpen()) {
        const Json* returnedId = jsonMember(answer, "device_id");
        const QString deviceId = returnedId && !returnedId->is_null()
                                     ? QString::fromStdString(jsonTextForm(*returnedId))
                                     : sentId;
        _changeState([&](HomeFields& f) {
            f.deviceId = deviceId;
            f.authToken = token;
        });
        _savePreferences();
    }
    co_return token;
}

QCoro::Task<QString> TamselHomeState::_fetchVpnConfigValue() {
    const QString token = co_await _ensureApiToken();
    const QString value = co_await m_services.api->fetchVpnConfig(token);
    if (value.isEmpty()) {
        throw TamselApiException(texts::vpnConfigNotIssued());
    }
    if (m_work.isOpen()) {
        _changeState([&](HomeFields& f) {
            f.vpnSubscriptionUrl = value;
            f.vpnConfigReceived = true;
        });
        _savePreferences();
    }
    co_return value;
}

QCoro::Task<void> TamselHomeState::_syncWithApi() {
    bool failed = false;
    try {
        const QString token = co_await _ensureApiToken();
        std::optional<QString> skipped;
        try {
            co_await m_services.api->updateDeviceId(token, m_fields.deviceId);
        } catch (const std::exception& e) {
            skipped = errorText(e);
        }
        if (skipped && m_services.console) {
            m_services.console(QStringLiteral("[TamselWindows] device id sync skipped: ") +
                               *skipped);
        }
        if (!m_work.isOpen()) {
            co_return;
        }
        _changeState([](HomeFields& f) { f.apiStatus = texts::apiAvailable(); });
        _sendDeviceStats(token);
        _savePreferences();
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed && m_work.isOpen()) {
        _changeState([](HomeFields& f) { f.apiStatus = texts::apiUnavailable(); });
    }
}

void TamselHomeState::_sendDeviceStats(const QString& token) {
    // Best effort and unawaited: the statistics never hold up or fail what sent them.
    if (!token.isEmpty()) {
        _startBackground(m_services.api->sendDeviceStats(token, _appVersionValue(),
                                                         m_fields.deviceId, m_fields.vpnStatus));
    }
}

} // namespace brannox
