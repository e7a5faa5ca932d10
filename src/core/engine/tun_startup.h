#pragma once

#include "common/shared_result.h"

#include <QString>

#include <chrono>

namespace brannox {

inline constexpr auto defaultTunAlias = u"Brannox-TUN";

enum class TunStartupOutcomeType { started, processExited, timedOut };

struct TunStartupOutcome {
    TunStartupOutcomeType type = TunStartupOutcomeType::timedOut;
    int exitCode = 0; // only for processExited

    static TunStartupOutcome started() { return {TunStartupOutcomeType::started, 0}; }
    static TunStartupOutcome timedOut() { return {TunStartupOutcomeType::timedOut, 0}; }
    static TunStartupOutcome processExited(int code) {
        return {TunStartupOutcomeType::processExited, code};
    }
    bool operator==(const TunStartupOutcome&) const = default;
};

// The line without terminal colour/control sequences, lower-cased.
QString _normalizeSingBoxLogLine(const QString& line);

// sing-box's report that its TUN inbound started on the interface of this alias.
bool isTunStartedLogLine(const QString& line, const QString& alias);

// sing-box's report that the whole service started: "sing-box started (<duration>)".
bool isSingBoxServiceStartedLogLine(const QString& line);

// Races the signal, the child's exit and a time limit; the first event decides and later ones
// are ignored. When the signal and the exit have both already happened, `started` wins.
// A failed signal or exit fails the wait with the same error.
QCoro::Task<TunStartupOutcome> waitForTunStartupSignal(SharedResult<int> exitCode,
                                                       SharedResult<void> signal,
                                                       std::chrono::milliseconds limit);

// The interface name of the first TUN inbound that names one; "Brannox-TUN" otherwise or when
// the text is not a readable configuration.
QString _tunAliasFromConfig(const QString& configText);

} // namespace brannox
