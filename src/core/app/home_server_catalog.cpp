// The home controller's catalog operations: refresh with fallback to the held catalog, the
// catalog a connection needs, the manual refresh and the start-up sync.

#include "app/tamsel_home_state.h"

#include "api/tamsel_api_client.h"
#include "app/preference_keys.h"
#include "common/errors.h"
#include "common/user_texts.h"
#include "platform/preferences_store.h"

#include <QElapsedTimer>

namespace brannox {

// Keeps the server list and the selection that depends on it in step. _refreshServerCatalog does
// the fetching: success replaces the held catalog, corrects a selection no longer offered and
// stores the cache, while failure keeps the held catalog and marks it as not fresh. The
// connection's catalog, the manual refresh and the start-up sync all go through it and differ in
// how they report the outcome. Looking up the selected option falls back to the first entry, so
// serverOptions must not be empty.
const ServerOption& TamselHomeState::_selectedServerOption() const {
    for (const auto& option : m_fields.serverOptions) {
        if (option.code == m_fields.selectedServerCode) {
            return option;
        }
    }
    return m_fields.serverOptions.first();
}

void TamselHomeState::_selectServer(const ServerOption& option) {
    _changeState([&option](HomeFields& f) {
        f.selectedServerCode = option.code;
        f.lastConnectedServer = option.title;
    });
    _savePreferences();
}

// Returns true only when a new catalog was taken over. A failed fetch is logged and becomes false,
// so callers judge by the result and by the catalog still held.
QCoro::Task<bool> TamselHomeState::_refreshServerCatalog() {
    QElapsedTimer clock;
    clock.start();
    std::optional<QString> failure;
    try {
        const ServerCatalogSnapshot snapshot =
            co_await m_services.api->fetchServerCatalog(_appVersionValue());
        // An answer arriving after the controller has closed is dropped, with neither fields nor
        // cache changed.
        if (!m_work.isOpen()) {
            co_return false;
        }
        const QList<ServerOption> options = _serverOptionsFromCatalog(snapshot);
        const QSet<QString> nodeTags = snapshot.normalizedNodeTags();
        _changeState([&](HomeFields& f) {
            f.serverCatalog = snapshot;
            f.catalogFresh = true;
            f.catalogStatus = texts::catalogCurrent();
            f.serverOptions = options;
            const bool selectionOffered =
                std::any_of(options.begin(), options.end(), [&f](const ServerOption& option) {
                    return option.code == f.selectedServerCode;
                });
            // Code and title fall back in the same change as the new options, so no observer sees
            // a selection that the list lacks.
            if (!selectionOffered) {
                f.selectedServerCode = QString(autoServerCode);
                f.lastConnectedServer = texts::autoServerTitle();
            }
            // The remembered tag is looked up in lower case, DE-1 as de-1, and forgotten if the
            // new catalog does not have it.
            if (!f.lastSuccessfulNodeTag.isEmpty() &&
                !nodeTags.contains(f.lastSuccessfulNodeTag.toLower())) {
                f.lastSuccessfulNodeTag.clear();
            }
        });
        // Without a loaded store the new catalog lives in the fields only.
        if (m_preferences) {
            m_preferences->setValue(preference_keys::serverCatalogCache, snapshot.encodeCache());
            m_preferences->flush();
            _savePreferences();
        }
        _logVpn(QStringLiteral("server catalog refreshed: %1 public hosts in %2 ms")
                    .arg(snapshot.servers.size())
                    .arg(clock.elapsed()));
        co_return true;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    _logVpn(QStringLiteral("server catalog refresh failed after %1 ms: %2")
                .arg(clock.elapsed())
                .arg(failure.value_or(QString())));
    if (m_work.isOpen()) {
        _changeState([](HomeFields& f) {
            f.catalogFresh = false;
            f.catalogStatus =
                f.serverCatalog ? texts::catalogLocalCache() : texts::catalogUnavailable();
        });
    }
    co_return false;
}

// The refresh result is ignored on purpose: after a failed fetch the held catalog will do. It
// throws only when there is no catalog at all or when it lists no servers.
QCoro::Task<ServerCatalogSnapshot> TamselHomeState::_ensureServerCatalog() {
    co_await _refreshServerCatalog();
    if (!m_fields.serverCatalog) {
        throw TamselApiException(texts::catalogUnavailableWithoutCache());
    }
    if (m_fields.serverCatalog->servers.isEmpty()) {
        throw TamselApiException(texts::noServersAvailable());
    }
    // A copy: QCoro's co_return moves from any non-const lvalue, the held catalog included.
    const ServerCatalogSnapshot catalog = *m_fields.serverCatalog;
    co_return catalog;
}

QCoro::Task<void> TamselHomeState::_refreshServerCatalogManually() {
    if (m_fields.catalogRefreshing) {
        co_return;
    }
    _changeState([](HomeFields& f) { f.catalogRefreshing = true; });
    // Read before the wait, since it tells the two failure messages apart: an older catalog kept,
    // or none to show.
    const bool hadCatalog = m_fields.serverCatalog.has_value();
    const bool refreshed = co_await _refreshServerCatalog();
    if (!m_work.isOpen()) {
        co_return;
    }
    _changeState([](HomeFields& f) { f.catalogRefreshing = false; });
    if (refreshed) {
        QStringList titles;
        // A true result means the refresh has set serverCatalog, so it can be read without a
        // check.
        for (const auto& entry : m_fields.serverCatalog->servers) {
            titles.append(entry.title);
        }
        _showSnack(titles.isEmpty() ? texts::catalogUpdated() : texts::catalogUpdatedWith(titles));
    } else if (hadCatalog) {
        _showSnack(texts::catalogUpdateFailedKeptLast());
    } else {
        _showSnack(texts::catalogTemporarilyUnavailable());
    }
}

QCoro::Task<void> TamselHomeState::_runBackgroundStartupSync() {
    QElapsedTimer clock;
    clock.start();
    // Both calls start their work at once and the awaits only collect it. With 300 ms and 500 ms
    // of network waiting, the logged time is about 500 ms, not 800.
    auto sync = _syncWithApi();
    auto catalog = _refreshServerCatalog();
    co_await sync;
    co_await catalog;
    _logVpn(QStringLiteral("background API sync completed in %1 ms").arg(clock.elapsed()));
}

} // namespace brannox
