/*
 * Reads the tunnel's interface name from the configuration and recognises start-up reports in
 * sing-box output, so a caller can complete a signal from them. The wait then turns that signal,
 * the child's exit or a timeout into one outcome. Both log matchers compare lower-cased text, so
 * their patterns must stay lower case.
 */
#include "engine/tun_startup.h"

#include "common/json.h"

#include <QRegularExpression>
#include <QTimer>

namespace brannox {

QString _normalizeSingBoxLogLine(const QString& line) {
    // Matches ESC, an opening bracket, parameters and one final byte, so "\x1B[31mINFO\x1B[0m"
    // becomes "info" after lower-casing.
    static const QRegularExpression ansiEscape(QStringLiteral("\\x1B\\[[0-?]*[ -/]*[@-~]"));
    QString text = line;
    text.remove(ansiEscape);
    return text.toLower();
}

bool isTunStartedLogLine(const QString& line, const QString& alias) {
    const QString normalized = _normalizeSingBoxLogLine(line);
    const QString own = alias.toLower().trimmed();
    // An empty alias would leave only "started at " to match, accepting a TUN inbound on another
    // interface.
    if (own.isEmpty()) {
        return false;
    }
    return normalized.contains(QLatin1String("inbound/tun")) &&
           normalized.contains(QLatin1String("started at ") + own);
}

bool isSingBoxServiceStartedLogLine(const QString& line) {
    static const QRegularExpression serviceStarted(QStringLiteral("\\bsing-box started \\("));
    return serviceStarted.match(_normalizeSingBoxLogLine(line)).hasMatch();
}

QCoro::Task<TunStartupOutcome> waitForTunStartupSignal(SharedResult<int> exitCode,
                                                       SharedResult<void> signal,
                                                       std::chrono::milliseconds limit) {
    // The three callbacks hold copies of this completer, which share one result with the
    // coroutine.
    Completer<TunStartupOutcome> outcome;
    auto timer = std::make_shared<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout,
                     [outcome]() mutable { outcome.complete(TunStartupOutcome::timedOut()); });
    // The signal is attached first, so it wins when both are already known.
    signal.onFinished([outcome](const SharedResult<void>& done) mutable {
        if (done.error()) {
            outcome.fail(done.error());
        } else {
            outcome.complete(TunStartupOutcome::started());
        }
    });
    exitCode.onFinished([outcome](const SharedResult<int>& exited) mutable {
        if (exited.error()) {
            outcome.fail(exited.error());
        } else {
            outcome.complete(TunStartupOutcome::processExited(exited.get()));
        }
    });
    // Attaching to an already finished result may have decided the race, and then the timer is not
    // needed.
    if (!outcome.isCompleted()) {
        timer->start(limit);
    }
    const TunStartupOutcome result = co_await outcome.result();
    timer->stop();
    co_return result;
}

QString _tunAliasFromConfig(const QString& configText) {
    const QString fallback = QString::fromUtf16(defaultTunAlias);
    // With exceptions turned off, malformed text gives a discarded value instead of a throw.
    const Json config = Json::parse(configText.toStdString(), nullptr, false);
    const Json* inbounds = jsonMember(config, "inbounds");
    if (!inbounds || !inbounds->is_array()) {
        return fallback;
    }
    for (const Json& inbound : *inbounds) {
        const Json* type = jsonMember(inbound, "type");
        if (!type || !type->is_string() || type->get_ref<const std::string&>() != "tun") {
            continue;
        }
        const QString name =
            QString::fromStdString(jsonMemberText(inbound, "interface_name")).trimmed();
        // A blank name does not end the search: for TUN inbounds named " " and "tun5", the result
        // is "tun5".
        if (!name.isEmpty()) {
            return name;
        }
    }
    return fallback;
}

} // namespace brannox
