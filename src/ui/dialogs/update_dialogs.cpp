// The update offer and the version dialog with its manual check.

#include "ui/dialogs/home_dialogs.h"

#include "app/tamsel_home_state.h"
#include "ui/controls/dialog_controls.h"
#include "ui/dialogs/tamsel_dialog.h"

namespace brannox::ui {

namespace {

const QString updateOpenFailure = QStringLiteral("Не удалось открыть обновление");

// The version dialog keeps its own state while it is open: whether a check runs, the result
// text and the update a check offered.
class VersionDialog : public TamselDialog {
public:
    VersionDialog(TamselHomeState& home, HomeDialogs& dialogs, QWidget* host)
        : TamselDialog(QStringLiteral("Версия приложения"), host), m_home(&home),
          m_dialogs(&dialogs) {
        addBody(new DialogLine(QStringLiteral("Текущая версия"), home._appVersionUi()));
        m_result = new DiagnosticTextBlock(QStringLiteral("Результат"), m_resultText);
        addBody(m_result);
        m_newVersion = new DialogLine(QStringLiteral("Новая версия"), QString());
        addBody(m_newVersion);

        addAction(QStringLiteral("Закрыть"), false, [this] { closeDialog(); });
        const QPointer<HomeDialogs> dialogsRef(m_dialogs);
        m_check = addAction(QStringLiteral("Проверить обновление"), true, [this, dialogsRef] {
            if (dialogsRef && !m_checking) {
                dialogsRef->start(_checkNow());
            }
        });
        // Enter runs the check (it only reads); never the download, which may not be offered.
        setDefaultFocus(m_check);
        m_download = addAction(QStringLiteral("Скачать обновление"), true, [this, dialogsRef] {
            const QString link = m_offered ? m_offered->downloadUrl : QString();
            closeDialog();
            if (dialogsRef) {
                dialogsRef->_openExternal(link, updateOpenFailure);
            }
        });
        _showState();
    }

private:
    // Runs the controller's check; the dialog may be closed (and gone) before it answers, and
    // then nothing of it is touched.
    QCoro::Task<void> _checkNow() {
        const QPointer<TamselHomeState> home = m_home;
        if (m_checking || !home) {
            co_return;
        }
        m_checking = true;
        m_resultText = QStringLiteral("Проверяем обновление…");
        m_offered.reset();
        _showState();
        const QPointer<VersionDialog> self(this);
        const UpdateCheckOutcome outcome = co_await home->counted(home->checkNow());
        if (!self || self->isClosed()) {
            co_return;
        }
        self->m_resultText = outcome.resultText;
        self->m_offered = outcome.offeredUpdate;
        self->m_checking = false;
        self->_showState();
    }

    void _showState() {
        m_result->setText(m_resultText);
        m_check->setLabel(m_checking ? QStringLiteral("Проверяем…")
                                     : QStringLiteral("Проверить обновление"));
        m_newVersion->setVisible(m_offered.has_value());
        m_newVersion->setValue(m_offered ? m_offered->displayVersion() : QString());
        m_download->setVisible(m_offered.has_value());
        if (isVisible()) {
            refit();
        }
    }

    QPointer<TamselHomeState> m_home;
    QPointer<HomeDialogs> m_dialogs;
    bool m_checking = false;
    QString m_resultText = QStringLiteral("Нажмите «Проверить обновление»");
    std::optional<AppUpdateInfo> m_offered;
    DiagnosticTextBlock* m_result = nullptr;
    DialogLine* m_newVersion = nullptr;
    NeonTextButton* m_check = nullptr;
    NeonTextButton* m_download = nullptr;
};

} // namespace

QCoro::Task<void> HomeDialogs::_showVersionDialog() {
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
    auto* dialog = new TamselDialog(QStringLiteral("Доступна новая версия Brannox VPN"), m_host);
    dialog->addBody(new DialogLine(QStringLiteral("Текущая версия"), m_home->_appVersionUi()));
    dialog->addBody(new DialogLine(QStringLiteral("Новая версия"), update.displayVersion()));
    if (const QString size = update.displaySize(); !size.isEmpty()) {
        dialog->addBody(new DialogLine(QStringLiteral("Размер"), size));
    }
    const QStringList notes = update.notes.mid(0, 3);
    if (!notes.isEmpty()) {
        QStringList lines;
        for (const QString& note : notes) {
            lines.append(QStringLiteral("- ") + note);
        }
        dialog->addBody(new DiagnosticTextBlock(QStringLiteral("Что изменилось"),
                                                lines.join(QLatin1Char('\n'))));
    }
    if (!update.sha256.isEmpty()) {
        dialog->addBody(new DialogLine(QStringLiteral("Контрольная сумма"), update.sha256));
    }
    dialog->addAction(QStringLiteral("Напомнить позже"), false,
                      [dialog] { dialog->closeDialog(); });
    const QPointer<HomeDialogs> self(this);
    const QString link = update.downloadUrl;
    dialog->addAction(QStringLiteral("Обновить сейчас"), true, [self, dialog, link] {
        dialog->closeDialog();
        if (self) {
            self->_openExternal(link, updateOpenFailure);
        }
    });
    return _present(dialog);
}

} // namespace brannox::ui
