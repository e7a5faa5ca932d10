// The dialogs from the keyboard, with key events delivered through the window as the system
// delivers them: each opens with the focus on its safe default, so a first Enter changes nothing
// the user did not ask for; hidden controls never take the focus; and the automatic update offer
// waits for the dialog the user is busy with.

#include "window_fixture.h"

#include "ui/controls/dialog_controls.h"

#include <QApplication>
#include <QTest>

namespace brannox::testing {
namespace {

using ui::DiagnosticTextBlock;

class DialogKeyboardTest : public WindowTest {
protected:
    // A key as the window system delivers it: to the window, which hands it to the focus.
    void press(Qt::Key key) { QTest::keyClick(m_window->windowHandle(), key); }
    QString focusedText() const {
        const auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        return focused ? focused->text() : QString();
    }
    QString resultText() const { return controls<DiagnosticTextBlock>().first()->text(); }

    static AppUpdateInfo update() {
        AppUpdateInfo info;
        info.version = QStringLiteral("3.0.0");
        info.build = 12;
        info.downloadUrl = QStringLiteral("https://brannox.example/app.zip");
        return info;
    }
};

TEST_F(DialogKeyboardTest, EnterOnAFreshDialogDoesOnlyTheSafeThing) {
    startWithWindow();
    // The first row (AUTO) must not be where the focus lands: choose another server first.
    const ServerOption finland = harness.fields().serverOptions.at(2);
    harness.home()._selectServer(finland);
    const struct {
        const char* title;
        std::function<QCoro::Task<void>()> open;
        const char* focused; // the control Enter presses
        bool staysOpen;
    } rows[] = {
        {"Настройки", [this] { return dialogs()._showSettingsDialog(); }, "Закрыть", false},
        {"Выбор сервера", [this] { return dialogs()._showServerSelector(); }, "", false},
        {"Резервное подключение", [this] { return dialogs()._showReserveConnectionDialog(); },
         "Закрыть", false},
        {"Версия приложения", [this] { return dialogs()._showVersionDialog(); },
         "Проверить обновление", true},
        {"Доступна новая версия Brannox VPN",
         [this] { return dialogs()._showUpdateDialog(update()); }, "Напомнить позже", false},
        {"Диагностика", [this] { return dialogs()._showTechnicalDiagnosticsDialog(); }, "Закрыть",
         false},
    };
    QStringList windowSnacks; // a link that would not open is the window's own message
    QObject::connect(&dialogs(), &ui::HomeDialogs::snackRequested,
                     [&windowSnacks](const QString& message) { windowSnacks.append(message); });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        const QString title = QString::fromUtf8(row.title);
        dialogs().start(row.open());
        ASSERT_TRUE(waitForDialog(title));
        settleEvents();
        const QString focused = title == QStringLiteral("Выбор сервера")
                                    ? finland.title
                                    : QString::fromUtf8(row.focused);
        EXPECT_EQ(focusedText(), focused);
        const int catalogRequests = requestsTo(QStringLiteral("server-catalog")).size();
        const qsizetype snacks = harness.snacks.size();
        const qsizetype shownByTheWindow = windowSnacks.size();

        press(Qt::Key_Return);
        settleEvents(100);
        if (row.staysOpen) {
            EXPECT_EQ(dialog() ? dialog()->title() : QString(), title);
            // The version dialog's check runs; the download it may later offer is never pressed.
            EXPECT_NE(resultText(), QStringLiteral("Нажмите «Проверить обновление»"));
            ASSERT_TRUE(waitUntil(
                [this] { return resultText() != QStringLiteral("Проверяем обновление…"); }));
            dialog()->closeDialog();
        }
        EXPECT_TRUE(waitForDialog(QString()));
        EXPECT_EQ(harness.fields().selectedServerCode, finland.code) << "the choice is kept";
        EXPECT_TRUE(harness.desktop->copied.isEmpty());
        EXPECT_TRUE(harness.desktop->opened.isEmpty());
        EXPECT_EQ(harness.snacks.size(), snacks);
        EXPECT_EQ(windowSnacks.size(), shownByTheWindow) << windowSnacks.join(u'\n').toStdString();
        EXPECT_EQ(requestsTo(QStringLiteral("server-catalog")).size(), catalogRequests);
    }
}

TEST_F(DialogKeyboardTest, TabNeverReachesAHiddenControl) {
    startWithWindow();
    ASSERT_TRUE(show(dialogs()._showVersionDialog()));
    ASSERT_FALSE(button(QStringLiteral("Скачать обновление"))) << "no update offered yet";
    QStringList reached;
    for (int i = 0; i < 6; ++i) {
        press(Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        EXPECT_TRUE(focused->isVisible());
        reached.append(focusedText());
    }
    EXPECT_FALSE(reached.contains(QStringLiteral("Скачать обновление")));
    EXPECT_TRUE(reached.contains(QStringLiteral("Закрыть")));
}

TEST_F(DialogKeyboardTest, ArrowsMoveAlongTheServersWithoutChoosing) {
    startWithWindow();
    ASSERT_TRUE(show(dialogs()._showServerSelector()));
    EXPECT_EQ(focusedText(), harness.fields().serverOptions.first().title) << "AUTO is selected";
    press(Qt::Key_Down);
    EXPECT_EQ(focusedText(), harness.fields().serverOptions.at(1).title);
    EXPECT_EQ(harness.fields().selectedServerCode, QStringLiteral("AUTO"));
    press(Qt::Key_Return);
    EXPECT_TRUE(waitForDialog(QString()));
    EXPECT_EQ(harness.fields().selectedServerCode, harness.fields().serverOptions.at(1).code)
        << "Enter on a row chooses it";
}

TEST_F(DialogKeyboardTest, TheUpdateOfferWaitsForTheOpenDialog) {
    world.setScenarioText(QStringLiteral("update-mirror-1"), R"({"delayMs": 400})");
    startWithWindow();
    const struct {
        const char* title;
        std::function<QCoro::Task<void>()> open;
        bool checks; // the user runs the manual check in it
    } rows[] = {
        {"Версия приложения", [this] { return dialogs()._showVersionDialog(); }, true},
        {"Диагностика", [this] { return dialogs()._showTechnicalDiagnosticsDialog(); }, false},
        {"Резервное подключение", [this] { return dialogs()._showReserveConnectionDialog(); },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        const QString title = QString::fromUtf8(row.title);
        dialogs().start(row.open());
        ASSERT_TRUE(waitForDialog(title));
        if (row.checks) {
            button(QStringLiteral("Проверить обновление"))->click();
        }
        Q_EMIT harness.home().updateOffered(update());
        settleEvents(100);
        EXPECT_EQ(dialog()->title(), title) << "not torn away";
        EXPECT_TRUE(dialogs().hasQueuedOffer());
        if (row.checks) {
            ASSERT_TRUE(waitUntil(
                [this] { return resultText() != QStringLiteral("Проверяем обновление…"); }));
            EXPECT_EQ(dialog()->title(), title);
        }

        press(Qt::Key_Escape);
        ASSERT_TRUE(waitForDialog(QStringLiteral("Доступна новая версия Brannox VPN")));
        EXPECT_EQ(focusedText(), QStringLiteral("Напомнить позже"));
        press(Qt::Key_Return);
        EXPECT_TRUE(waitForDialog(QString()));
        EXPECT_TRUE(harness.desktop->opened.isEmpty());
    }
}

TEST_F(DialogKeyboardTest, AnOfferQueuedBehindSettingsWaitsForTheDialogItLeadsTo) {
    startWithWindow();
    ASSERT_TRUE(show(dialogs()._showSettingsDialog()));
    Q_EMIT harness.home().updateOffered(update());
    // Settings closes to open the server selector: the offer waits for that one too.
    button(QStringLiteral("Выбор сервера"))->click();
    settleEvents(100);
    EXPECT_EQ(dialog()->title(), QStringLiteral("Выбор сервера"));
    dialog()->closeDialog();
    EXPECT_TRUE(waitForDialog(QStringLiteral("Доступна новая версия Brannox VPN")));

    // Torn away by a dialog the user opens before answering it: offered again afterwards.
    ASSERT_TRUE(show(dialogs()._showSettingsDialog()));
    EXPECT_TRUE(dialogs().hasQueuedOffer());
    dialog()->closeDialog();
    EXPECT_TRUE(waitForDialog(QStringLiteral("Доступна новая версия Brannox VPN")));
    button(QStringLiteral("Напомнить позже"))->click();
    EXPECT_TRUE(waitForDialog(QString()));
    settleEvents(50);
    EXPECT_FALSE(dialogs().hasQueuedOffer());
    EXPECT_EQ(dialog(), nullptr);
}

} // namespace
} // namespace brannox::testing
