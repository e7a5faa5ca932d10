#pragma once

#include "common/json.h"

#include <QString>

#include <optional>

namespace brannox::world {

// What one invocation of the stand-in knows about its world and its command line.
struct SingBoxInvocation {
    QString worldDir;     // empty: no world, no behaviour queue, no emulated interfaces
    bool useQueue = true; // false for sing-box processes the client does not own
    QString configPath;   // as given after -c
};

// An injected behaviour line split into its verb and arguments ("exit-before-tun 1 FATAL...").
struct Behaviour {
    QString verb = QStringLiteral("ok");
    QString arguments;

    QString word(int index) const;      // one white-space separated argument
    QString restAfter(int words) const; // the text after the first `words` arguments
};

Behaviour takeBehaviourFor(const SingBoxInvocation& invocation, const QString& command);

class SingBoxLog;

// Reads and checks the configuration as "check" and "run" both do, printing what sing-box prints,
// and configures the log from it. Gives the configuration when it may run.
std::optional<Json> loadAndCheckConfig(const QString& path, SingBoxLog& log, bool forRun);

int versionCommand(const SingBoxInvocation& invocation);
int checkCommand(const SingBoxInvocation& invocation);
int runCommand(const SingBoxInvocation& invocation);

// Prints the error for a behaviour line the stand-in does not know and gives the exit code for it,
// so a typo in a test's queue fails loudly instead of silently running the normal path.
int unknownBehaviour(const QString& command, const Behaviour& behaviour);

} // namespace brannox::world
