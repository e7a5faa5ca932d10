#include "ui/dialogs/home_dialogs.h"

#include "app/home_services.h"
#include "app/tamsel_home_state.h"
#include "platform/desktop_port.h"
#include "ui/dialogs/tamsel_dialog.h"

#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace brannox::ui {

WindowDesktop windowDesktopOf(const HomeServices& services) {
    return {services.desktop, services.deployment.supportUrl, services.deployment.websiteUrl};
}

HomeDialogs::HomeDialogs(TamselHomeState& home, WindowDesktop desktop, QWidget* host)
    : QObject(host), m_home(home.ref()), m_desktop(std::move(desktop)), m_host(host) {
    connect(this, &HomeDialogs::modalChanged, this, [this](bool open) {
        if (!open && m_queuedOffer) {
            // Looked at once the close has run its course: a dialog that closes to open the next
            // one (settings → server selector) opens it in the same turn.
            QTimer::singleShot(0, this, &HomeDialogs::_offerWhenFree);
        }
    });
}

HomeDialogs::~HomeDialogs() = default;

void HomeDialogs::start(QCoro::Task<void>&& task) {
    m_work.start(std::move(task));
}

TamselDialog* HomeDialogs::currentDialog() const {
    return m_current && !m_current->isClosed() ? m_current.data() : nullptr;
}

void HomeDialogs::offerUpdate(AppUpdateInfo update) {
    m_queuedOffer = std::move(update);
    _offerWhenFree();
}

void HomeDialogs::_offerWhenFree() {
    if (!m_queuedOffer || currentDialog()) {
        return;
    }
    m_shownOffer = std::exchange(m_queuedOffer, std::nullopt);
    m_offerDialog = _openUpdateDialog(*m_shownOffer);
    if (m_offerDialog) {
        connect(m_offerDialog, &TamselDialog::finished, this, [this] {
            // Answered (or replaced, which queued it again in _present).
            m_shownOffer.reset();
        });
    }
}

namespace {

QCoro::Task<void> awaitClosed(std::optional<SharedResult<void>> closed) {
    if (closed) {
        co_await *closed;
    }
}

} // namespace

QCoro::Task<void> HomeDialogs::_untilClosed(TamselDialog* dialog) {
    // The dialog's result is taken now: the dialog may be gone by the time anything waits.
    return awaitClosed(dialog ? std::optional(dialog->closed()) : std::nullopt);
}

TamselDialog* HomeDialogs::_present(TamselDialog* dialog) {
    if (TamselDialog* previous = currentDialog()) {
        if (previous == m_offerDialog && m_shownOffer) {
            // Torn away before the user answered it: offered again when this one closes.
            m_queuedOffer = m_shownOffer;
        }
        previous->closeDialog();
    }
    m_current = dialog;
    const auto self = m_work.ref(this);
    connect(dialog, &TamselDialog::finished, this, [self, dialog] {
        if (self && (self->m_current == dialog || !self->currentDialog())) {
            Q_EMIT self->modalChanged(false);
        }
    });
    dialog->open();
    Q_EMIT modalChanged(true);
    return dialog;
}

void HomeDialogs::_withHaptic(const std::function<void()>& action) {
    if (m_desktop.port) {
        m_desktop.port->selectionHaptic();
    }
    action();
}

void HomeDialogs::_openExternal(const QString& link, const QString& failureMessage) {
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only web links are handed to the system: anything else could start a program.
    const bool openable = url.isValid() && !url.host().isEmpty() &&
                          (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
    const bool opened = openable && m_desktop.port && m_desktop.port->openExternal(url);
    if (!opened) {
        Q_EMIT snackRequested(failureMessage);
    }
}

} // namespace brannox::ui
