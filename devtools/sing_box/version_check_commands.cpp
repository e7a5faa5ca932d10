/*
 * Answers the short-lived version and check commands, and provides the behaviour parsing that the
 * run command uses too. Each command takes its queued behaviour first and lets commonBehaviour act
 * on it; only if that leaves the outcome open does the normal answer follow. Injected texts go to
 * standard error, while the version text goes to standard output.
 */
#include "sing_box/config_check.h"
#include "sing_box/sing_box_commands.h"
#include "sing_box/sing_box_log.h"
#include "world/behaviour_queue.h"
#include "world/pause.h"

#include <QFile>
#include <QRegularExpression>

#include <unistd.h>

namespace brannox::world {

namespace {

// Differs from the 1 of a failed check, so a mistyped behaviour is not mistaken for a rejected
// configuration.
constexpr int kUnknownBehaviourExit = 70;

// A check that fails with exactly `count` characters on standard error: letters a to z in turn,
// a line feed after every 99 letters, no line feed at the end.
QByteArray failureText(int count) {
    QByteArray text;
    text.reserve(count);
    int letter = 0;
    while (text.size() < count) {
        // The second condition keeps a line feed from being the last character: a count of 100
        // gives 100 letters, 101 gives 99 letters, a line feed and one more letter. The alphabet
        // carries on across lines, so the second line starts with v.
        if (text.size() % 100 == 99 && text.size() + 1 < count) {
            text.append('\n');
        } else {
            text.append(static_cast<char>('a' + letter % 26));
            ++letter;
        }
    }
    return text;
}

// Runs the shared parts of a version/check behaviour. Returns an exit code when the behaviour
// decides the outcome, or -1 to go on with the normal answer.
int commonBehaviour(const SingBoxInvocation& invocation, const QString& command,
                    const Behaviour& behaviour) {
    if (behaviour.verb == QLatin1String("ok")) {
        return -1;
    }
    if (behaviour.verb == QLatin1String("slow")) {
        pauseInWorld(invocation.worldDir, behaviour.word(0).toLongLong());
        return -1;
    }
    if (behaviour.verb == QLatin1String("hang")) {
        pauseInWorld(invocation.worldDir, -1);
        return 0;
    }
    if (behaviour.verb == QLatin1String("exit")) {
        const QString text = behaviour.restAfter(1);
        if (!text.isEmpty()) {
            writeAll(STDERR_FILENO, text.toUtf8() + '\n');
        }
        return behaviour.word(0).toInt();
    }
    // "fail" exists only for check; for version it falls through and is reported as unknown.
    if (command == QLatin1String("check") && behaviour.verb == QLatin1String("fail")) {
        writeAll(STDERR_FILENO, failureText(behaviour.word(0).toInt()));
        return 1;
    }
    return unknownBehaviour(command, behaviour);
}

} // namespace

// Empty pieces are skipped, so repeated blanks do not shift the index. An index past the last word
// gives an empty string, which callers turn into the number 0.
QString Behaviour::word(int index) const {
    return arguments.section(QRegularExpression(QStringLiteral("\\s+")), index, index,
                             QString::SectionSkipEmpty);
}

QString Behaviour::restAfter(int words) const {
    return arguments.section(QRegularExpression(QStringLiteral("\\s+")), words, -1,
                             QString::SectionSkipEmpty);
}

// Without a world or with the queue switched off, the default verb "ok" is returned and the queue
// is left untouched. The same default stands when there is no line for this command.
Behaviour takeBehaviourFor(const SingBoxInvocation& invocation, const QString& command) {
    Behaviour behaviour;
    if (invocation.worldDir.isEmpty() || !invocation.useQueue) {
        return behaviour;
    }
    const auto line = takeBehaviour(WorldPaths(invocation.worldDir), command);
    if (line && !line->isEmpty()) {
        // Splits at the first space: "exit 3 disk full" gives the verb "exit" and the arguments "3
        // disk full", of which word(0) is "3" and restAfter(1) is "disk full".
        behaviour.verb = line->section(QLatin1Char(' '), 0, 0);
        behaviour.arguments = line->section(QLatin1Char(' '), 1).trimmed();
    }
    return behaviour;
}

int unknownBehaviour(const QString& command, const Behaviour& behaviour) {
    writeAll(STDERR_FILENO, "test world: unknown sing-box " + command.toUtf8() + " behaviour \"" +
                                behaviour.verb.toUtf8() + "\"\n");
    return kUnknownBehaviourExit;
}

int versionCommand(const SingBoxInvocation& invocation) {
    const Behaviour behaviour = takeBehaviourFor(invocation, QStringLiteral("version"));
    // Zero is a decided outcome too, as "hang" shows, so the test is for non-negative and not for
    // non-zero.
    if (const int decided = commonBehaviour(invocation, QStringLiteral("version"), behaviour);
        decided >= 0) {
        return decided;
    }
    writeAll(STDOUT_FILENO,
             "sing-box version 1.13.2\n"
             "\n"
             "Environment: go1.25.5 windows/amd64\n"
             "Tags: with_gvisor,with_quic,with_dhcp,with_wireguard,with_utls,with_acme,"
             "with_clash_api,with_tailscale\n"
             "Revision: 6b1c0cf0e9d0b2a6f1e7d4c3a2b1908f7e6d5c4b\n"
             "CGO: disabled\n");
    return 0;
}

int checkCommand(const SingBoxInvocation& invocation) {
    const Behaviour behaviour = takeBehaviourFor(invocation, QStringLiteral("check"));
    if (const int decided = commonBehaviour(invocation, QStringLiteral("check"), behaviour);
        decided >= 0) {
        return decided;
    }
    SingBoxLog log;
    const auto checked = loadAndCheckConfig(invocation.configPath, log, /*forRun=*/false);
    // The errors have been printed while loading, so only the presence of a result matters. Start
    // errors such as a missing default outbound are not looked for here; runCommand does that.
    return checked ? 0 : 1;
}

} // namespace brannox::world
