// The reserve connection: the account's configuration link copied for a manual set-up or for
// support. The outcome is told by a snack message only.

#include "app/tamsel_home_state.h"

#include "common/errors.h"
#include "common/user_texts.h"
#include "platform/desktop_port.h"

namespace brannox {

QCoro::Task<void> TamselHomeState::_copyReserveConnection() {
    _changeState([](HomeFields& f) { f.busy = true; });
    std::optional<QString> failure;
    try {
        QString link = m_fields.vpnSubscriptionUrl;
        if (link.isEmpty()) {
            link = co_await _fetchVpnConfigValue();
        }
        if (!m_services.desktop || !m_services.desktop->copyText(link)) {
            throw TamselApiException(texts::clipboardUnavailable());
        }
        _showSnack(texts::reserveLinkCopied());
    } catch (const std::exception& error) {
        failure = _friendlyError(error);
    }
    if (failure) {
        _showSnack(texts::reserveConnectionFailedWith(*failure));
    }
    if (m_work.isOpen()) {
        _changeState([](HomeFields& f) { f.busy = false; });
    }
}

} // namespace brannox
