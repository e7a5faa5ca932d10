// The update offer and the version dialog with its manual check.

#include "ui/dialogs/home_dialogs.h"

#include "app/tamsel_home_state.h"
#include "ui/controls/dialog_controls.h"
#include "ui/dialogs/tamsel_dialog.h"
#include "ui/theme/window_texts.h"

namespace brannox::ui {

namespace {

// The version dialog keeps its own state while it is open: whether a check runs, the result
// text and the update a check offered.
class VersionDialog : public TamselDialog {
public:
    // Every widget that _showState() touches must exist before the call at the end. The result
    // text already has its initial value here, from the member's initializer.
    VersionDialog(TamselHomeState& home, HomeDialogs& dialogs, QWidget* host)
        : TamselDialog(texts::appVersionLabel(), host), m_home(home.ref()),
          m_dialogs(dialogs.ref()) {
        addBody(new DialogLine(texts::currentVersionLabel(), home._appVersionUi()));
        m_result = new DiagnosticTextBlock(texts::checkResultLabel(), m_resultText);
        addBody(m_result);
        m_newVersion = new DialogLine(texts::newVersionLabel(), QString());
        addBody(m_newVersion);

        addAction(texts::closeButton(), false, [this] { closeDialog(); });
        const ScopeRef<HomeDialogs> dialogsRef = m_dialogs;
        // The button stays enabled during a check and only changes its label, so clicks in that
        // time are dropped by the test of m_checking.
        m_check = addAction(texts::checkUpdateButton(), true, [this, dialogsRef] {
            if (dialogsRef && !m_checking) {
                dialogsRef->start(_checkNow());
            }
        });
        // Enter runs the check (it only reads); never the download, which may not be offered.
        setDefaultFocus(m_check);
        m_download = addAction(texts::downloadUpdateButton(), true, [this, dialogsRef] {
            // The link is copied out first, so nothing after closeDialog() depends on the dialog's
            // state.
            const QString link = m_offered ? m_offered->downloadUrl : QString();
            closeDialog();
            if (dialogsRef) {
                dialogsRef->_openExternal(link, texts::updateOpenFailed());
            }
        });
        _showState();
    }

private:
    // Runs the controller's check; the dialog may be closed (and gone) before it answers, and
    // then nothing of it is touched.
    QCoro::Task<void> _checkNow() {
        // A local copy lives in the coroutine's frame and stays usable after the dialog has gone.
        const ScopeRef<TamselHomeState> home = m_home;
        if (m_checking || !home) {
            co_return;
        }
        m_checking = true;
        m_resultText = texts::checkingUpdate();
        // The earlier offer is dropped, so the download button and the version row are hidden
        // while the new check runs.
        m_offered.reset();
        _showState();
        // Must be taken before the wait. After co_await only locals may be used until self has
        // been tested, since this may no longer exist.
        const auto self = m_work.ref(this);
        const UpdateCheckOutcome outcome = co_await home->counted(home->checkNow());
        // Both tests are needed: a closed dialog exists until the event loop deletes it.
        if (!self || self->isClosed()) {
            co_return;
        }
        self->m_resultText = outcome.resultText;
        self->m_offered = outcome.offeredUpdate;
        self->m_checking = false;
        self->_showState();
    }

    // Derives all changing widgets from m_checking, m_resultText and m_offered, so whoever changes
    // one of these calls it afterwards. Showing or hiding the version row changes the body's
    // height, hence the refit; during construction the dialog is not visible and open() will lay
    // it out.
    void _showState() {
        m_result->setText(m_resultText);
        m_check->setLabel(m_checking ? texts::checkingUpdateButton() : texts::checkUpdateButton());
        m_newVersion->setVisible(m_offered.has_value());
        m_newVersion->setValue(m_offered ? m_offered->displayVersion() : QString());
        m_download->setVisible(m_offered.has_value());
        if (isVisible()) {
            refit();
        }
    }

    ScopeRef<TamselHomeState> m_home;
    ScopeRef<HomeDialogs> m_dialogs;
    bool m_checking = false;
    QString m_resultText = texts::pressCheckUpdate();
    // Holds a value only after a check that offered an update; the download button takes its link
    // from here.
    std::optional<AppUpdateInfo> m_offered;
    DiagnosticTextBlock* m_result = nullptr;
    DialogLine* m_newVersion = nullptr;
    NeonTextButton* m_check = nullptr;
    NeonTextButton* m_download = nullptr;
    WorkScope m_work; // the check's answer reaches the dialog only while it exists
};

} // namespace

QCoro::Task<void> HomeDialogs::_showVersionDialog() {
    // This is no coroutine: the dialog is opened within this call, and only the waiting is left to
    // the returned task. A null dialog is passed on as it is.
    return _untilClosed(_openVersionDialog());
}

TamselDialog* HomeDialogs::_openVersionDialog() {
    if (!m_home || !m_host) {
        return nullptr;
    }
    return _present(new VersionDialog(*m_home, *this, m_host));
}

QCoro::Task<void> HomeDialogs::_showUpdateDialog(AppUpdateInfo update) {
    return _untilClosed(_openUpdateDialog(update));
}

TamselDialog* HomeDialogs::_openUpdateDialog(const AppUpdateInfo& update) {
    if (!m_home || !m_host) {
        return nullptr;
    }
    auto* dialog = new TamselDialog(texts::updateOfferTitle(), m_host);
    dialog->addBody(new DialogLine(texts::currentVersionLabel(), m_home->_appVersionUi()));
    dialog->addBody(new DialogLine(texts::newVersionLabel(), update.displayVersion()));
    if (const QString size = update.displaySize(); !size.isEmpty()) {
        dialog->addBody(new DialogLine(texts::updateSizeLabel(), size));
    }
    // At most the first three notes are shown: five give three lines, and none leaves the whole
    // block out.
    const QStringList notes = update.notes.mid(0, 3);
    if (!notes.isEmpty()) {
        QStringList lines;
        for (const QString& note : notes) {
            lines.append(QStringLiteral("- ") + note);
        }
        dialog->addBody(
            new DiagnosticTextBlock(texts::updateNotesLabel(), lines.join(QLatin1Char('\n'))));
    }
    if (!update.sha256.isEmpty()) {
        dialog->addBody(new DialogLine(texts::updateChecksumLabel(), update.sha256));
    }
    // The raw pointer is enough because the button belongs to the dialog and cannot be clicked
    // after it is gone.
    dialog->addAction(texts::remindLaterButton(), false, [dialog] { dialog->closeDialog(); });
    // This object may go before the dialog does, so the handler tests self before opening the
    // link. Its captures survive closeDialog() because the button is deleted only later.
    const auto self = m_work.ref(this);
    const QString link = update.downloadUrl;
    dialog->addAction(texts::updateNowButton(), true, [self, dialog, link] {
        dialog->closeDialog();
        if (self) {
            self->_openExternal(link, texts::updateOpenFailed());
        }
    });
    return _present(dialog);
}

} // namespace brannox::ui
