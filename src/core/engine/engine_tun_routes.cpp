// The engine's view of the TUN interface: waiting for it to come up, asking Windows about it,
// refusing to start beside another VPN's adapter, and removing routes a dead sing-box left.

#include "common/errors.h"
#include "common/user_texts.h"
#include "engine/foreign_vpn.h"
#include "engine/powershell_scripts.h"
#include "engine/tamsel_vpn_engine.h"
#include "engine/tamsel_vpn_engine_internal.h"
#include "platform/child_process.h"
#include "platform/program_resolver.h"

#include <QRegularExpression>

namespace brannox {

namespace {

// Prefers sing-box's last error line and falls back to the exit code. The prefix has to leave a
// bracket open, because only the closing one is added here: code 1 gives the prefix followed by
// "1)".
QString exitMessage(const QString& lastStderrLine, const QString& withoutLinePrefix, int code) {
    // sing-box colours its lines even into a pipe; the user's message gets the text only.
    static const QRegularExpression ansiEscape(QStringLiteral("\\x1B\\[[0-?]*[ -/]*[@-~]"));
    // Colour codes go before the trimming, so that a line made only of codes and spaces ends up
    // empty and the exit code is shown instead.
    const QString line = QString(lastStderrLine).remove(ansiEscape).trimmed();
    if (!line.isEmpty()) {
        return texts::singBoxEndedWith(line);
    }
    return withoutLinePrefix + QString::number(code) + QLatin1Char(')');
}

} // namespace

QString TamselVpnEngine::_exitText(const SingBoxRun& run) const {
    // Its exit may not have been noticed yet: then the code is not known either.
    const int code = run.child->hasExited() ? run.child->exitCode().get() : -1;
    return exitMessage(m_lastStderrLine, texts::singBoxEndedAfterTunPrefix(), code);
}

// Waits in two stages, for the TUN line and then for the service line, each with its own limit: 35
// s and 10 s by default. It returns normally only when the tunnel counts as up. Every failure
// leaves as an exception, which _start catches to clean up the attempt before passing it on.
QCoro::Task<void> TamselVpnEngine::_waitForTunnelReady(std::shared_ptr<SingBoxRun> run,
                                                       QString alias) {
    _log(QStringLiteral("waiting for sing-box TUN startup signal: alias=") + alias);
    // _handleSingBoxLine completes tunStarted when it recognises the log line. The exit code is
    // handed over too, so that a child that dies is told apart from one that is merely slow.
    const auto tun = co_await waitForTunStartupSignal(
        run->child->exitCode(), run->tunStarted.result(), m_settings.timeouts.tunStartSignal);
    switch (tun.type) {
    case TunStartupOutcomeType::processExited:
        throw TamselApiException(exitMessage(
            m_lastStderrLine, texts::singBoxEndedRightAfterStartPrefix(), tun.exitCode));
    case TunStartupOutcomeType::timedOut: {
        // The log line may be worded in a way the matcher does not know, so Windows is asked
        // before giving up: an interface with at least one route counts as up.
        const bool ready = co_await _tunIsReady(alias);
        // A READY answer never rescues a start that a stop has ended meanwhile.
        if (!ready || m_process != run) {
            throw LocalTunnelStartupException(texts::tunCreationTimedOut());
        }
        _log(QStringLiteral("TUN startup signal was not recognized, but Windows reports READY"));
        // This path skips the service stage: when the first line went unrecognized, the second
        // could not be relied on either.
        co_return;
    }
    case TunStartupOutcomeType::started:
        break;
    }
    _log(QStringLiteral("sing-box reported TUN started: alias=") + alias);
    const auto service =
        co_await waitForTunStartupSignal(run->child->exitCode(), run->serviceStarted.result(),
                                         m_settings.timeouts.serviceStartSignal);
    switch (service.type) {
    case TunStartupOutcomeType::processExited:
        throw TamselApiException(
            exitMessage(m_lastStderrLine, texts::singBoxEndedAfterTunPrefix(), service.exitCode));
    // A timeout is final here. The interface is already reported as up, so asking Windows about it
    // would say nothing about the service.
    case TunStartupOutcomeType::timedOut:
        throw LocalTunnelStartupException(texts::serviceStartUnfinished());
    case TunStartupOutcomeType::started:
        break;
    }
    _log(QStringLiteral("sing-box reported service started: alias=") + alias);
}

QCoro::Task<bool> TamselVpnEngine::_tunIsReady(QString alias) {
    const QString output = co_await _runPowerShell(tunReadyScript(alias));
    // Only the end of the output counts, so text printed before the verdict does not matter. WAIT
    // and empty output both give false.
    co_return output.trimmed().endsWith(QLatin1String("READY"));
}

QCoro::Task<bool> TamselVpnEngine::_tunInterfaceExists(QString alias) {
    // Doubt counts as present, so that route clean-up goes ahead.
    std::optional<QString> problem;
    bool timedOut = false;
    CommandSpec spec(resolveSystemProgram(QStringLiteral("netsh.exe")),
                     {QStringLiteral("interface"), QStringLiteral("show"),
                      QStringLiteral("interface"), QStringLiteral("name=") + alias});
    try {
        const auto result =
            co_await runCommand(std::move(spec), m_settings.timeouts.interfacePresence);
        // The exit code alone decides, since netsh words its text in the language of Windows. Only
        // a command that ran to its end can therefore answer that the interface is absent.
        co_return result.exitCode == 0;
    } catch (const CommandTimeoutError&) {
        timedOut = true;
    } catch (const std::exception& e) {
        problem = errorText(e);
    }
    if (timedOut) {
        _log(QStringLiteral("TUN presence check timed out: ") + alias);
    } else {
        _log(QStringLiteral("TUN presence check skipped: ") + problem.value_or(QString()));
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> TamselVpnEngine::_foreignVpnInterface(QString alias) {
    // Only a positive finding blocks a connection; a check that fails lets it go ahead.
    CommandSpec spec(resolveSystemProgram(QStringLiteral("ipconfig.exe")),
                     {QStringLiteral("/all")});
    // ipconfig writes in the console's code page; read as anything else, adapter names outside
    // ASCII would be garbled and an own alias among them not recognised.
    spec.decoding = OutputDecoding::consoleCodePage;
    try {
        const auto result =
            co_await runCommand(std::move(spec), m_settings.timeouts.adapterListing);
        if (result.exitCode != 0) {
            _log(
                QStringLiteral("foreign VPN check skipped: ipconfig exit=%1").arg(result.exitCode));
            co_return std::nullopt;
        }
        // The line feed between the two streams keeps the last line of one from merging with the
        // first of the other, as adapter headers are found by whole lines.
        const auto name = connectedForeignVpnInterfaceFromIpconfig(
            result.standardOutput + QLatin1Char('\n') + result.standardError, alias);
        if (name) {
            _log(QStringLiteral("foreign VPN interface detected: ") + *name);
        }
        co_return name;
    } catch (const CommandTimeoutError&) {
        _log(QStringLiteral("foreign VPN check timed out"));
    } catch (const std::exception& e) {
        _log(QStringLiteral("foreign VPN check skipped: ") + errorText(e));
    }
    co_return std::nullopt;
}

// Gives the routes as JSON text. The clean-up does not parse it; it looks only at whether the text
// is empty and how many lines it has.
QCoro::Task<QString> TamselVpnEngine::_tunRoutes(QString alias) {
    co_return co_await _runPowerShell(tunRoutesScript(alias));
}

// The polling happens inside the script, so this single call can take a little over 4 s. Any
// ending other than RELEASED counts as not released.
QCoro::Task<bool> TamselVpnEngine::_waitForTunReleased(QString alias) {
    const QString output = co_await _runPowerShell(waitForTunReleasedScript(alias));
    co_return output.trimmed().endsWith(QLatin1String("RELEASED"));
}

// Keeps a failed clean-up from reaching its callers: _failStart and _stop await it before they set
// and report their final state. The closing log line follows a skip or an error as well, so it
// marks the end and not success.
QCoro::Task<void> TamselVpnEngine::cleanupTunRoutes(bool ownershipEvidence, QString alias) {
    _log(QStringLiteral("cleanupTunRoutes started"));
    std::optional<QString> problem;
    try {
        co_await _cleanupTunRouteSteps(ownershipEvidence, alias);
    } catch (const std::exception& e) {
        problem = errorText(e);
    }
    if (problem) {
        _log(QStringLiteral("cleanupTunRoutes error: ") + *problem);
    }
    _log(QStringLiteral("cleanupTunRoutes completed"));
}

QCoro::Task<void> TamselVpnEngine::_cleanupTunRouteSteps(bool ownershipEvidence, QString alias) {
    // Routes are only ever removed from a TUN the client can prove is its own and that no own
    // sing-box still uses.
    if (!ownershipEvidence) {
        _log(QStringLiteral("cleanupTunRoutes skipped: no Brannox ownership evidence"));
        co_return;
    }
    const bool present = co_await _tunInterfaceExists(alias);
    if (!present) {
        _log(QStringLiteral("cleanupTunRoutes skipped: ") + alias +
             QStringLiteral(" is not present"));
        co_return;
    }
    // The path is unset once a stop or a failed start has cleared it; the fixed path in the
    // runtime folder then stands in. Looking that up can throw, which ends the clean-up before any
    // route is touched.
    const QString configPath = m_activeConfigPath.value_or(m_files.configPath());
    const std::optional<qint64> activePid = co_await _ownedSingBoxPid(configPath);
    if (activePid) {
        _log(QStringLiteral("cleanupTunRoutes skipped: active sing-box detected"));
        co_return;
    }
    // Listing first means the removal runs, and is logged, only when there is something to remove.
    const QString stale = (co_await _tunRoutes(alias)).trimmed();
    if (!stale.isEmpty()) {
        co_await _runPowerShell(removeTunRoutesScript(alias));
        _log(QStringLiteral("removed stale TUN routes"));
    }
    // Removal runs with its errors silenced, so only a second listing shows what is left. An empty
    // one means either that the routes were removed or that there were none.
    const QString remaining = (co_await _tunRoutes(alias)).trimmed();
    if (!remaining.isEmpty()) {
        _log(QStringLiteral("TUN routes remain: %1").arg(_routeLineCount(remaining)));
    } else {
        _log(QStringLiteral("no stale TUN routes found"));
    }
    // The outcome is only logged: a start waiting on this clean-up goes ahead even if the
    // interface is still there.
    const bool released = co_await _waitForTunReleased(alias);
    _log(released ? QStringLiteral("TUN interface released")
                  : QStringLiteral("TUN interface release timed out"));
}

} // namespace brannox
