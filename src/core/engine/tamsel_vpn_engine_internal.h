#pragma once

// Per-start and per-run records shared by the engine's source files.

#include "common/shared_result.h"
#include "engine/tamsel_vpn_engine.h"
#include "platform/child_process.h"

namespace brannox {

// One launched `sing-box run` child with the two start signals its output completes.
struct TamselVpnEngine::SingBoxRun {
    std::shared_ptr<ChildProcess> child;
    QString alias;
    Completer<void> tunStarted;
    Completer<void> serviceStarted;
};

// What one start attempt has reached, for its failure path.
struct TamselVpnEngine::StartAttempt {
    QString alias = QString::fromUtf16(defaultTunAlias);
    std::optional<QString> configPath;
    std::shared_ptr<SingBoxRun> startedRun;
};

} // namespace brannox
