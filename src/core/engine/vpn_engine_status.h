#pragma once

#include "connection_state/connection_state.h"

#include <QString>

#include <chrono>
#include <optional>

namespace brannox {

// One status report of the engine: the state and the connection duration at that moment.
struct VpnEngineStatus {
    VpnConnectionState state = VpnConnectionState::disconnected;
    QString durationText = QStringLiteral("00:00:00");
};

// "HH:MM:SS" of an elapsed time, each part at least two digits; hours are not capped
// (100:00:00 after a hundred hours). "00:00:00" when there is no connection.
QString _durationText(std::optional<std::chrono::microseconds> elapsed);

} // namespace brannox
