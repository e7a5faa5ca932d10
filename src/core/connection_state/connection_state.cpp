/*
 * Names the connection states and enforces which state may follow which. A connection runs through
 * beginConnect and then markConnected, and both throw when called from the wrong state. Stopping
 * and failing are accepted from every state, so cleanup is never refused.
 */
#include "connection_state/connection_state.h"

#include "common/errors.h"

namespace brannox {

QString stateName(VpnConnectionState state) {
    switch (state) {
    case VpnConnectionState::disconnected:
        return QStringLiteral("disconnected");
    case VpnConnectionState::connecting:
        return QStringLiteral("connecting");
    case VpnConnectionState::reconnecting:
        return QStringLiteral("reconnecting");
    case VpnConnectionState::connected:
        return QStringLiteral("connected");
    case VpnConnectionState::disconnecting:
        return QStringLiteral("disconnecting");
    case VpnConnectionState::error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets a
    // compiler warn when a new state is not handled.
    return QStringLiteral("error");
}

QString wireName(VpnConnectionState state) {
    return stateName(state).toUpper();
}

void VpnConnectionStateMachine::beginConnect(bool reconnecting) {
    // A failed attempt may be followed directly by another, since error counts as idle. Calling
    // this twice in a row throws: a retry needs markError or markDisconnected in between.
    if (m_state != VpnConnectionState::disconnected && m_state != VpnConnectionState::error) {
        throw IllegalStateError(QStringLiteral("VPN transition already in progress: ") +
                                wireName(m_state));
    }
    m_state = reconnecting ? VpnConnectionState::reconnecting : VpnConnectionState::connecting;
}

void VpnConnectionStateMachine::markConnected() {
    if (m_state != VpnConnectionState::connecting && m_state != VpnConnectionState::reconnecting) {
        throw IllegalStateError(QStringLiteral("VPN cannot become connected from ") +
                                wireName(m_state));
    }
    m_state = VpnConnectionState::connected;
}

void VpnConnectionStateMachine::beginDisconnect() {
    m_state = VpnConnectionState::disconnecting;
}

void VpnConnectionStateMachine::markDisconnected() {
    m_state = VpnConnectionState::disconnected;
}

void VpnConnectionStateMachine::markError() {
    m_state = VpnConnectionState::error;
}

} // namespace brannox
