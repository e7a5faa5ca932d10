// The update check: automatic once a run and at most once a day, and the manual check that the
// version dialog drives. Offering an update is the screen's job (updateOffered).

#include "app/tamsel_home_state.h"

#include "api/tamsel_api_client.h"
#include "app/preference_keys.h"
#include "common/user_texts.h"
#include "platform/preferences_store.h"

namespace brannox {

namespace {

constexpr qint64 updateCheckIntervalMs = 24LL * 60 * 60 * 1000;

// Local time with milliseconds and no zone, as the throttle stores it.
QString storedCheckTime(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseStoredCheckTime(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    QDateTime time = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
    if (!time.isValid()) {
        return std::nullopt;
    }
    return time;
}

} // namespace

QCoro::Task<void> TamselHomeState::_checkForUpdates() {
    if (m_fields.updateCheckStarted || m_fields.updatePromptShown) {
        co_return;
    }
    m_fields.updateCheckStarted = true;
    const AppVersion installed = co_await m_appVersionFuture;
    if (!installed.isSet()) {
        co_return;
    }
    const QDateTime now = m_services.clock();
    const std::optional<QDateTime> last =
        m_preferences
            ? parseStoredCheckTime(m_preferences->value(preference_keys::lastUpdateCheckAt))
            : std::nullopt;
    // A stored time in the future holds the check off until a day after it.
    if (last && last->msecsTo(now) < updateCheckIntervalMs) {
        co_return;
    }
    const std::optional<AppUpdateInfo> update = co_await m_services.api->fetchWindowsUpdateInfo();
    if (m_preferences) {
        m_preferences->setValue(preference_keys::lastUpdateCheckAt, storedCheckTime(now));
        m_preferences->flush();
    }
    // Only a link the client may open is offered: a manifest's other schemes count as none.
    if (m_work.isOpen() && update && update->isNewerThan(installed) &&
        update->hasOpenableDownload()) {
        _changeState([](HomeFields& f) { f.updatePromptShown = true; });
        Q_EMIT updateOffered(*update);
    }
}

QCoro::Task<UpdateCheckOutcome> TamselHomeState::checkNow() {
    UpdateCheckOutcome outcome;
    bool failed = false;
    try {
        const AppVersion installed = co_await m_appVersionFuture;
        const std::optional<AppUpdateInfo> update =
            co_await m_services.api->fetchWindowsUpdateInfo();
        outcome.answered = update.has_value();
        if (update && update->isNewerThan(installed) && update->hasOpenableDownload()) {
            outcome.offeredUpdate = update;
            outcome.resultText = texts::updateAvailable(update->displayVersion());
        } else {
            outcome.resultText = texts::latestVersionInstalled();
        }
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) {
        outcome = UpdateCheckOutcome{};
        outcome.resultText = texts::updateCheckFailed();
    }
    co_return outcome;
}

} // namespace brannox
