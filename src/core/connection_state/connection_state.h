#pragma once

#include <QString>

namespace brannox {

enum class VpnConnectionState {
    disconnected,
    connecting,
    reconnecting,
    connected,
    disconnecting,
    error,
};

// Lower-case name, e.g. "connecting"; also the status word the controller shows and sends.
QString stateName(VpnConnectionState state);

// Name in capital letters, e.g. "CONNECTING"; used in transition errors.
QString wireName(VpnConnectionState state);

// Guards the connection state so that two connection procedures never overlap. Holds a value and
// checks transitions; no timers, callbacks or processes. A refused transition throws
// IllegalStateError and leaves the state unchanged.
class VpnConnectionStateMachine {
public:
    VpnConnectionState state() const { return m_state; }

    void beginConnect(bool reconnecting = false);
    void markConnected();
    void beginDisconnect();
    void markDisconnected();
    void markError();

private:
    VpnConnectionState m_state = VpnConnectionState::disconnected;
};

} // namespace brannox
