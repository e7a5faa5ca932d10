// The engine's knowledge of sing-box processes: locating and running sing-box's own commands,
// the Windows process queries, and ending only what is provably the client's own.

#include "common/errors.h"
#include "common/timed_wait.h"
#include "common/user_texts.h"
#include "engine/powershell_scripts.h"
#include "engine/tamsel_vpn_engine.h"
#include "engine/tamsel_vpn_engine_internal.h"
#include "platform/child_process.h"
#include "platform/child_stop.h"
#include "platform/console_break.h"
#include "platform/program_resolver.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace brannox {

using namespace std::chrono_literals;

namespace {

// Kept in lower case because the tasklist output is lowered before it is searched for this name.
const QString singBoxImage = QStringLiteral("sing-box.exe");

CommandSpec systemCommand(const QString& tool, QStringList arguments) {
    CommandSpec spec(resolveSystemProgram(tool), std::move(arguments));
    return spec;
}

// Windows paths ignore case, so both sides are lowered. The path must not be empty: every string
// contains the empty one, and each snapshot would then count as using it.
bool commandLineUses(const WindowsProcessSnapshot& snapshot, const QString& configPath) {
    return snapshot.commandLine.toLower().contains(configPath.toLower());
}

// "taskkill /PID <id> /T /F": never fails its caller.
QCoro::Task<void> forceEndProcessTree(qint64 pid, std::chrono::milliseconds limit) {
    CommandSpec taskkill =
        systemCommand(QStringLiteral("taskkill.exe"), {QStringLiteral("/PID"), QString::number(pid),
                                                       QStringLiteral("/T"), QStringLiteral("/F")});
    try {
        co_await runCommand(std::move(taskkill), limit);
    } catch (const std::exception&) {
        // Nothing more to do; a later check decides what still runs.
    }
}

// Ending a sing-box this run did not start (adopted from an earlier run, or left over): known
// only by its id, so whether it still runs is asked of the system every few moments.
class PolledProcessStopPort : public ChildStopPort {
public:
    using RunningQuery = std::function<QCoro::Task<bool>()>;
    using ForcedEnd = std::function<QCoro::Task<void>()>;

    PolledProcessStopPort(qint64 pid, RunningQuery isRunning, ForcedEnd killTree)
        : m_pid(pid), m_isRunning(std::move(isRunning)), m_killTree(std::move(killTree)) {}

    // Answers from the last poll without asking the system, so it turns true only after
    // waitForExit has seen the process gone.
    bool hasExited() const override { return m_exited; }
    bool requestStop() override { return askProcessToStop(m_pid); }
    QCoro::Task<bool> waitForExit(std::chrono::milliseconds limit) override {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // Sleeps one interval, or only what is left of the limit, but at least 1 ms. With a
            // limit of 400 ms and instant queries the pauses are 150, 150 and 100 ms.
            co_await delayFor(std::min(pollInterval, std::max(limit - elapsed(clock), 1ms)));
            const bool running = co_await m_isRunning();
            if (!running) {
                m_exited = true;
                co_return true;
            }
            // Tested after the query, so even a zero limit gets one look at the process. The whole
            // wait can exceed the limit by the time the last query takes.
            if (elapsed(clock) >= limit) {
                co_return false;
            }
        }
    }
    QCoro::Task<void> killTree() override { co_await m_killTree(); }
    void kill() override {} // taskkill /F was the last resort there is for a process by id

private:
    static constexpr std::chrono::milliseconds pollInterval{150};
    static std::chrono::milliseconds elapsed(const QElapsedTimer& clock) {
        return std::chrono::milliseconds(clock.elapsed());
    }

    qint64 m_pid;
    RunningQuery m_isRunning;
    ForcedEnd m_killTree;
    bool m_exited = false;
};

} // namespace

// The first search path that is an existing file wins, so the order of singBoxSearchPaths is the
// order of preference.
QString TamselVpnEngine::_locateSingBox() const {
    for (const QString& path : m_files.singBoxSearchPaths()) {
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    throw TamselApiException(texts::singBoxNotBundled());
}

QProcessEnvironment TamselVpnEngine::_singBoxEnvironment() const {
    // Subscriptions still use forms sing-box refuses unless told to accept them (the
    // `domain_strategy` dial field of nodes and of `direct` among them).
    return withSingBoxDeprecationSwitches(m_settings.environment);
}

// Runs the harmless "version" command to show that the executable starts and answers, and returns
// what it printed. A failure is reported with the program's own output where there is some,
// otherwise with its exit code.
QCoro::Task<QString> TamselVpnEngine::_runExecutable(QString executable) {
    CommandSpec spec(executable, {QStringLiteral("version")});
    spec.workingDirectory = QFileInfo(executable).absolutePath();
    spec.environment = _singBoxEnvironment();
    CommandResult result;
    bool timedOut = false;
    try {
        result = co_await runCommand(std::move(spec), m_settings.timeouts.singBoxCommand);
    } catch (const CommandTimeoutError&) {
        // Only the time-out is translated here; other exceptions, such as a failure to start, go
        // on to the caller.
        timedOut = true;
    }
    if (timedOut) {
        throw TamselApiException(texts::componentPreparationUnfinished());
    }
    const QString output = combinedOutput(result.standardOutput, result.standardError);
    if (result.exitCode == 0) {
        co_return output;
    }
    if (!output.isEmpty()) {
        throw TamselApiException(texts::componentNotReady(output));
    }
    throw TamselApiException(texts::componentExited(result.exitCode));
}

// Lets sing-box validate the configuration file and returns normally only when it exits with 0.
// Cancellation is asked right after the start and again after the exit; an empty isCancelled means
// the check cannot be cancelled this way.
QCoro::Task<void> TamselVpnEngine::_runConfigCheck(QString executable, QString configPath,
                                                   QString workingDirectory,
                                                   CancelQuery isCancelled) {
    CommandSpec spec(executable, {QStringLiteral("check"), QStringLiteral("-c"), configPath});
    spec.workingDirectory = workingDirectory;
    spec.environment = _singBoxEnvironment();
    auto child = co_await ChildProcess::start(std::move(spec));
    // Kept in a member while the check runs, so the rest of the engine can reach the child. Every
    // handled way out below calls forget().
    m_configCheckProcess = child;
    const auto forget = [this, &child] {
        // Another check may have stored its own child while this one was waiting; that entry must
        // survive.
        if (m_configCheckProcess == child) {
            m_configCheckProcess.reset();
        }
    };
    // The cancellation may have arrived while the process was starting.
    if (isCancelled && isCancelled()) {
        co_await _terminateProcess(child);
        forget();
        throw ConnectionCancelledException();
    }
    // An empty result means the limit passed with the child still running, so it has to be ended
    // before the error is thrown.
    const auto code = co_await awaitWithin(child->exitCode(), m_settings.timeouts.singBoxCommand);
    if (!code) {
        co_await _terminateProcess(child);
        forget();
        throw TamselApiException(texts::serviceCheckUnfinished());
    }
    forget();
    const QString output = combinedOutput(child->standardOutput(), child->standardError());
    // Asked before the exit code is judged, so a cancelled check is reported as cancelled and not
    // as a bad configuration.
    if (isCancelled && isCancelled()) {
        throw ConnectionCancelledException();
    }
    if (*code != 0) {
        // The end of a long output is kept: of 5000 characters the last 2000 go into the message.
        // With no output the exit code stands in for it.
        const QString detail = output.isEmpty()       ? QString::number(*code)
                               : output.size() > 2000 ? output.right(2000)
                                                      : output;
        throw TamselApiException(QStringLiteral("sing-box config check failed: ") + detail);
    }
    _log(QStringLiteral("sing-box config check passed"));
}

// Lists the sing-box processes with their command lines, which tell whose configuration each one
// runs; the tasklist checks further down ask only by name or id. PowerShell is used only when WMIC
// cannot start. A WMIC time-out is not caught, so it reaches the retry in
// _querySingBoxProcessesWithRetry.
QCoro::Task<QList<WindowsProcessSnapshot>> TamselVpnEngine::_querySingBoxProcesses() {
    CommandSpec wmic = systemCommand(
        QStringLiteral("wmic.exe"),
        {QStringLiteral("process"), QStringLiteral("where"), QStringLiteral("name='sing-box.exe'"),
         QStringLiteral("get"), QStringLiteral("CommandLine,ProcessId"), QStringLiteral("/value")});
    wmic.decoding = OutputDecoding::consoleCodePage;
    std::optional<CommandResult> result;
    try {
        result = co_await runCommand(std::move(wmic), m_settings.timeouts.windowsQuery);
    } catch (const ProcessStartError&) {
        // Recent Windows 11 releases no longer install WMIC: PowerShell's CIM answers instead.
    }
    if (result) {
        // "Nothing matched" is told by the exit code and an empty listing: its wording on
        // standard error depends on the language of Windows.
        const bool none = wmicFoundNone(result->exitCode, result->standardOutput);
        // A non-zero code with nothing found is an empty answer, not a failure. Treating it as an
        // error would make the normal case of no running sing-box throw.
        if (result->exitCode != 0 && !none) {
            throw TamselApiException(
                QStringLiteral("Windows process inspection failed: %1").arg(result->exitCode));
        }
        _log(QStringLiteral("Windows process inspection answered by WMIC"));
        // The line break keeps the last line of one stream from running into the first line of the
        // other.
        co_return parseWmicProcessList(result->standardOutput + QLatin1Char('\n') +
                                       result->standardError);
    }
    // The script has to print the same form as WMIC's listing, because the same parser reads both.
    const PowerShellInvocation powerShell = powerShellInvocation(singBoxProcessListScript());
    CommandSpec cim(powerShell.program, powerShell.arguments);
    const CommandResult listed =
        co_await runCommand(std::move(cim), m_settings.timeouts.windowsQuery);
    if (listed.exitCode != 0) {
        throw TamselApiException(
            QStringLiteral("Windows process inspection failed: %1").arg(listed.exitCode));
    }
    _log(QStringLiteral("Windows process inspection answered by PowerShell CIM (no wmic.exe)"));
    co_return parseWmicProcessList(listed.standardOutput);
}

QCoro::Task<QList<WindowsProcessSnapshot>> TamselVpnEngine::_querySingBoxProcessesWithRetry() {
    // WMIC is slow to answer right after Windows starts; one time-out gets a second chance.
    bool timedOut = false;
    try {
        co_return co_await _querySingBoxProcesses();
    } catch (const CommandTimeoutError&) {
        // co_await is not allowed inside a catch block, so the flag carries the time-out to the
        // code below, where the pause can be awaited.
        timedOut = true;
    }
    if (timedOut) {
        _log(QStringLiteral(
            "Windows process inspection timed out during cold start; retrying once"));
        co_await delayFor(m_settings.timeouts.queryRetryPause);
    }
    // A second time-out is not caught and reaches the caller.
    co_return co_await _querySingBoxProcesses();
}

// Looks for a sing-box of any owner, so a true answer does not mean the process is the client's. A
// non-zero exit code answers false, while a time-out or a failed start throws, unlike in
// _isSingBoxPidRunning.
QCoro::Task<bool> TamselVpnEngine::_hasAnySingBoxProcess() {
    CommandSpec spec =
        systemCommand(QStringLiteral("tasklist.exe"),
                      {QStringLiteral("/FI"), QStringLiteral("IMAGENAME eq sing-box.exe"),
                       QStringLiteral("/FO"), QStringLiteral("CSV"), QStringLiteral("/NH")});
    spec.decoding = OutputDecoding::consoleCodePage;
    const auto result = co_await runCommand(std::move(spec), m_settings.timeouts.windowsQuery);
    if (result.exitCode != 0) {
        co_return false;
    }
    // tasklist exits with 0 even when its filter matches nothing, so the name has to appear in the
    // listing itself.
    co_return result.standardOutput.trimmed().toLower().contains(singBoxImage);
}

QCoro::Task<bool> TamselVpnEngine::_isSingBoxPidRunning(qint64 pid) {
    CommandSpec spec =
        systemCommand(QStringLiteral("tasklist.exe"),
                      {QStringLiteral("/FI"), QStringLiteral("PID eq %1").arg(pid),
                       QStringLiteral("/FO"), QStringLiteral("CSV"), QStringLiteral("/NH")});
    spec.decoding = OutputDecoding::consoleCodePage;
    try {
        const auto result = co_await runCommand(std::move(spec), m_settings.timeouts.windowsQuery);
        // The filter selects by id alone and the name is tested here, so an id that now belongs to
        // another program does not count as sing-box.
        co_return result.exitCode == 0 && result.standardOutput.toLower().contains(singBoxImage);
    } catch (const std::exception&) {
        co_return false; // a check that fails counts as not running
    }
}

// Finds a running sing-box that belongs to this configuration: first by the stored id, then among
// the processes recorded in m_startupProcesses. Answers nullopt when neither leads to a live one.
QCoro::Task<std::optional<qint64>> TamselVpnEngine::_ownedSingBoxPid(QString configPath) {
    const auto stored = m_files.readOwnedPid();
    if (stored) {
        const bool running = co_await _isSingBoxPidRunning(*stored);
        if (running) {
            co_return stored;
        }
        // The recorded process is no longer seen running; leaving its id stored would let a later
        // process with the same id be taken for the client's own.
        m_files.clearOwnedPid(*stored);
    }
    // The recorded list can be out of date, so each match is confirmed with the system before it
    // is returned.
    for (const auto& snapshot : _startupProcessesUsing(configPath)) {
        const bool running = co_await _isSingBoxPidRunning(snapshot.pid);
        if (running) {
            co_return snapshot.pid;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<void> TamselVpnEngine::_terminatePid(qint64 pid) {
    // Confirmed once more right before the stop: the id may have been reused meanwhile.
    const bool stillRunning = co_await _isSingBoxPidRunning(pid);
    if (!stillRunning) {
        co_return;
    }
    // Asked first, like the run's own child: a sing-box that stops by itself takes its adapter
    // and routes down, a forced end leaves them behind. Whether it is gone is asked of Windows.
    const std::chrono::milliseconds limit = m_settings.timeouts.taskkillOwned;
    // The id is copied into both callbacks, but the first one also uses the engine, which must
    // therefore outlive the stop. The limit bounds the taskkill command, not the wait after the
    // polite request.
    auto port = std::make_shared<PolledProcessStopPort>(
        pid, [this, pid] { return _isSingBoxPidRunning(pid); },
        [pid, limit] { return forceEndProcessTree(pid, limit); });
    co_await stopChild(std::move(port));
}

QCoro::Task<void> TamselVpnEngine::_terminateProcess(std::shared_ptr<ChildProcess> child) {
    co_await terminateChild(std::move(child));
}

QCoro::Task<QString> TamselVpnEngine::_runPowerShell(QString script) {
    const PowerShellInvocation powerShell = powerShellInvocation(script);
    CommandSpec spec(powerShell.program, powerShell.arguments);
    // Only a time-out fails; a PowerShell that cannot start answers nothing, like one that
    // prints nothing.
    std::optional<CommandResult> result;
    try {
        result = co_await runCommand(std::move(spec), m_settings.timeouts.windowsQuery);
    } catch (const ProcessStartError&) {
    }
    // The exit code is not looked at, so a script can report its result only through what it
    // prints.
    co_return result ? combinedOutput(result->standardOutput, result->standardError) : QString();
}

// Filters the recorded list without asking the system; callers must check for themselves whether a
// match still runs.
QList<WindowsProcessSnapshot>
TamselVpnEngine::_startupProcessesUsing(const QString& configPath) const {
    QList<WindowsProcessSnapshot> matching;
    for (const auto& snapshot : m_startupProcesses) {
        if (commandLineUses(snapshot, configPath)) {
            matching.append(snapshot);
        }
    }
    return matching;
}

// Ends the sing-box processes tied to this configuration in two steps: first the live ids are
// collected from the stored id and the recorded list, then they are stopped one after another. The
// records are cleared only afterwards, so they remain in place while the stops are under way.
QCoro::Task<void> TamselVpnEngine::_stopOwnedProcesses(QString configPath) {
    QList<qint64> owned;
    if (const auto stored = m_files.readOwnedPid()) {
        const bool running = co_await _isSingBoxPidRunning(*stored);
        if (running) {
            owned.append(*stored);
        }
    }
    // The loop runs over a returned copy, so a change to m_startupProcesses during an await does
    // not disturb it.
    for (const auto& snapshot : _startupProcessesUsing(configPath)) {
        // The stored id often names a recorded process too; without this test it would be queried
        // and stopped twice.
        if (owned.contains(snapshot.pid)) {
            continue;
        }
        const bool running = co_await _isSingBoxPidRunning(snapshot.pid);
        if (running) {
            owned.append(snapshot.pid);
        }
    }
    for (const qint64 pid : owned) {
        co_await _terminatePid(pid);
    }
    m_files.clearOwnedPid();
    // Drops the entries just handled, so that a later call does not take their ids for processes
    // of this configuration.
    m_startupProcesses.removeIf(
        [&owned](const WindowsProcessSnapshot& snapshot) { return owned.contains(snapshot.pid); });
}

// Tells whether any trace of an owned process exists, not whether one runs: a pid file left by an
// ended process is enough. It needs no system query and so can answer without waiting.
bool TamselVpnEngine::_hasOwnedRuntimeState(const QString& configPath) const {
    return m_files.pidFileExists() || !_startupProcessesUsing(configPath).isEmpty();
}

} // namespace brannox
