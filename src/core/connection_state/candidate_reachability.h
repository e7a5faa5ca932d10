#pragma once

#include "vpn_config/prepared_vpn_config.h"

#include <QCoro/QCoroTask>

#include <chrono>

namespace brannox {

// How long one reachability probe may take. Without a limit an unanswering address would hold
// the ranking for the operating system's connect timeout, which is minutes on some systems.
inline constexpr std::chrono::milliseconds reachabilityProbeTimeout{5000};

// True when a TCP connection to the candidate's server and port opens within the time limit;
// it is closed at once and nothing is sent. Any failure, a refusal included, answers false as
// soon as it is known; a port outside 1 to 65535 answers false without connecting.
QCoro::Task<bool>
_probeCandidateReachability(PreparedVpnCandidate candidate,
                            std::chrono::milliseconds timeout = reachabilityProbeTimeout);

} // namespace brannox
