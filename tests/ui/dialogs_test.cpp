// The dialogs over the controller: their rows and texts for the edge cases, what their taps do,
// the frame's modal behaviour, and the update offer.

#include "window_fixture.h"

#include "ui/app/snack_bar.h"
#include "ui/controls/dialog_controls.h"
#include "ui/controls/info_tile.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace brannox::testing {
namespace {

using namespace std::chrono_literals;
using ui::DiagnosticRow;
using ui::DiagnosticState;
using ui::DiagnosticTextBlock;
using ui::DialogLine;
using ui::ServerChoiceRow;
using ui::SettingsTile;

// Reads the open dialog as lists of plain values that can be compared whole. The helpers search
// for the controls on each call, so they go on working after one dialog has closed and another has
// opened.
class DialogsTest : public WindowTest {
protected:
    // Keeps the order in which controls() yields the tiles; the tests compare whole lists and also
    // look at the last title.
    QStringList tileTitles() const {
        QStringList titles;
        for (const SettingsTile* tile : controls<SettingsTile>()) {
            titles.append(tile->title());
        }
        return titles;
    }
    // Gives nullptr when no tile has this title. The pointer is const because most callers only
    // read from it, so the tests that click cast that away.
    const SettingsTile* tile(const QString& title) const {
        for (const SettingsTile* candidate : controls<SettingsTile>()) {
            if (candidate->title() == title) {
                return candidate;
            }
        }
        return nullptr;
    }
    // Hidden actions are left out, so the result is what the user can press. The version dialog
    // relies on this: its download label must appear only after a check has found an update.
    QStringList actionLabels() const {
        QStringList labels;
        for (const ui::NeonTextButton* action : dialog()->actions()) {
            if (action->isVisible()) {
                labels.append(action->text());
            }
        }
        return labels;
    }
};

TEST_F(DialogsTest, SettingsTilesAndTheirSubtitles) {
    startWithWindow();
    ASSERT_TRUE(show(dialogs()._showSettingsDialog()));
    EXPECT_EQ(dialog()->title(), QStringLiteral("Настройки"));
    // The full list is compared, so an extra diagnostics tile would fail here as surely as a
    // missing one.
    EXPECT_EQ(
        tileTitles(),
        (QStringList{QStringLiteral("Обновить серверы"), QStringLiteral("Выбор сервера"),
                     QStringLiteral("Переподключаться автоматически"),
                     QStringLiteral("Резервное подключение"), QStringLiteral("Версия приложения"),
                     QStringLiteral("Проверить обновление"), QStringLiteral("Сайт Brannox")}))
        << "no diagnostics before the gesture";
    // The status text and the number of servers are joined in one subtitle; the same tile reads "·
    // 0" further down, once the catalog is gone.
    EXPECT_EQ(tile(QStringLiteral("Обновить серверы"))->subtitle(), QStringLiteral("актуален · 4"));
    EXPECT_EQ(tile(QStringLiteral("Выбор сервера"))->subtitle(), QStringLiteral("Автоматически"));
    EXPECT_EQ(tile(QStringLiteral("Резервное подключение"))->subtitle(),
              QStringLiteral("получить ссылку"));
    EXPECT_EQ(tile(QStringLiteral("Версия приложения"))->subtitle(), QStringLiteral("2.4.1+57"));
    EXPECT_EQ(actionLabels(), QStringList{QStringLiteral("Закрыть")});
    button(QStringLiteral("Закрыть"))->click();
    EXPECT_TRUE(waitForDialog(QString()));

    // Taken when the dialog opens: no catalog at all, a link received.
    HomeStateTestAccess::change(harness.home(), [](HomeFields& f) {
        // The catalog and its status are separate fields, so both are changed to keep the state
        // consistent.
        f.serverCatalog.reset();
        f.catalogStatus = QStringLiteral("не загружен");
        f.vpnConfigReceived = true;
    });
    // The dialog was closed above and is opened anew, because the changed fields are read on
    // opening.
    ASSERT_TRUE(show(dialogs()._showSettingsDialog()));
    EXPECT_EQ(tile(QStringLiteral("Обновить серверы"))->subtitle(),
              QStringLiteral("не загружен · 0"));
    EXPECT_EQ(tile(QStringLiteral("Резервное подключение"))->subtitle(),
              QStringLiteral("ссылка готова"));
}

TEST_F(DialogsTest, TheReconnectSwitchTurnsOverAndTheDialogStaysOpen) {
    startWithWindow();
    const QString title = QStringLiteral("Переподключаться автоматически");
    ASSERT_TRUE(show(dialogs()._showSettingsDialog()));
    EXPECT_EQ(tile(title)->subtitle(), QStringLiteral("выключено")) << "off unless turned on";
    // Clicks the tile itself, so the path from the control to the controller's field is covered,
    // not just the setter.
    const_cast<SettingsTile*>(tile(title))->click();
    // Gives a dialog that would wrongly close on the tap the time to do so before the title is
    // read.
    settleEvents(100);
    EXPECT_EQ(dialog()->title(), QStringLiteral("Настройки")) << "the dialog stays open";
    EXPECT_TRUE(harness.fields().autoReconnect);
    // Looked up again without reopening: the open tile must follow the new value by itself.
    EXPECT_EQ(tile(title)->subtitle(), QStringLiteral("включено"));
    EXPECT_TRUE(tile(title)->isChecked());
    button(QStringLiteral("Закрыть"))->click();
    EXPECT_TRUE(waitForDialog(QString()));

    // A second opening must start from the value the controller kept; the click after it then
    // proves that the switch also turns off.
    ASSERT_TRUE(show(dialogs()._showSettingsDialog()));
    EXPECT_EQ(tile(title)->subtitle(), QStringLiteral("включено"));
    const_cast<SettingsTile*>(tile(title))->click();
    settleEvents(100);
    EXPECT_FALSE(harness.fields().autoReconnect);
    EXPECT_EQ(tile(title)->subtitle(), QStringLiteral("выключено"));
}

TEST_F(DialogsTest, RefreshTileIgnoresTapsWhileARefreshRuns) {
    startWithWindow();
    // Sets the flag directly, so the refresh looks busy for as long as the test needs, with no
    // real request running.
    HomeStateTestAccess::change(harness.home(), [](HomeFields& f) { f.catalogRefreshing = true; });
    ASSERT_TRUE(show(dialogs()._showSettingsDialog()));
    // Starting the window may already have asked for the catalog, so the later checks compare with
    // this count and not with zero.
    const auto requests = requestsTo(QStringLiteral("server-catalog")).size();
    EXPECT_EQ(tile(QStringLiteral("Обновить серверы"))->subtitle(), QStringLiteral("обновление…"));
    const_cast<SettingsTile*>(tile(QStringLiteral("Обновить серверы")))->click();
    // The wait gives a request sent by mistake time to arrive, otherwise the unchanged count below
    // would prove little.
    settleEvents(200);
    EXPECT_EQ(dialog()->title(), QStringLiteral("Настройки")) << "the dialog stays open";
    EXPECT_EQ(requestsTo(QStringLiteral("server-catalog")).size(), requests);

    // Once no refresh runs, a tap closes the dialog and refreshes.
    HomeStateTestAccess::change(harness.home(), [](HomeFields& f) { f.catalogRefreshing = false; });
    const_cast<SettingsTile*>(tile(QStringLiteral("Обновить серверы")))->click();
    EXPECT_TRUE(waitForDialog(QString()));
    // Both conditions are needed: the request is counted while the refresh is still running, so
    // the count alone would end the wait too early.
    EXPECT_TRUE(waitUntil([&] {
        return requestsTo(QStringLiteral("server-catalog")).size() == requests + 1 &&
               !harness.fields().catalogRefreshing;
    }));
    // The ignored tap counts as well: feedback is given for the press, whether or not it starts a
    // refresh.
    EXPECT_EQ(harness.desktop->haptics, 2) << "both taps gave the click feedback";
}

TEST_F(DialogsTest, SevenVersionTapsOverSeveralOpeningsOpenTheDiagnostics) {
    startWithWindow();
    // The tile is found again for each tap, so the lambda holds no pointer to a dialog that has
    // since been closed.
    const auto tapVersion = [this](int times) {
        for (int i = 0; i < times; ++i) {
            const_cast<SettingsTile*>(tile(QStringLiteral("Версия приложения")))->click();
        }
    };
    ASSERT_TRUE(show(dialogs()._showSettingsDialog()));
    // Three taps, a reopening, three more and then one make seven. The count is kept in the
    // controller's fields, so closing the dialog must not reset it.
    tapVersion(3);
    EXPECT_EQ(dialog()->title(), QStringLiteral("Настройки"));
    dialog()->closeDialog();
    ASSERT_TRUE(show(dialogs()._showSettingsDialog()));
    tapVersion(3);
    EXPECT_EQ(dialog()->title(), QStringLiteral("Настройки")) << "six taps: still settings";
    EXPECT_FALSE(harness.snacks.contains(QStringLiteral("Диагностика открыта")));
    tapVersion(1);
    // The message is there as soon as the seventh tap returns, while the dialog itself has to be
    // waited for.
    EXPECT_EQ(harness.snacks.last(), QStringLiteral("Диагностика открыта"));
    EXPECT_TRUE(waitForDialog(QStringLiteral("Диагностика"))) << "after the rights check";
    EXPECT_EQ(harness.fields().vpnRightsStatus, QStringLiteral("есть"));
    dialog()->closeDialog();

    // Later taps only count; the settings now lead to the diagnostics.
    ASSERT_TRUE(show(dialogs()._showSettingsDialog()));
    tapVersion(1);
    EXPECT_EQ(dialog()->title(), QStringLiteral("Настройки"));
    // Seven taps plus this one: the counter goes on past the threshold, but the diagnostics are
    // not opened a second time by it.
    EXPECT_EQ(harness.fields().versionTapCount, 8);
    // The tile that was absent before the gesture now stands at the end of the list.
    EXPECT_EQ(tileTitles().last(), QStringLiteral("Диагностика"));
    const_cast<SettingsTile*>(tile(QStringLiteral("Диагностика")))->click();
    EXPECT_TRUE(waitForDialog(QStringLiteral("Диагностика")));
}

TEST_F(DialogsTest, ServerSelectorMarksTheChoiceAndKeepsANewOne) {
    startWithWindow();
    ASSERT_TRUE(show(dialogs()._showServerSelector()));
    const QList<ServerChoiceRow*> rows = controls<ServerChoiceRow>();
    ASSERT_EQ(rows.size(), harness.fields().serverOptions.size());
    // Collects codes rather than a count, so a failure shows which rows were marked.
    QStringList selected;
    for (const ServerChoiceRow* row : rows) {
        if (row->isSelected()) {
            selected.append(row->option().code);
        }
    }
    EXPECT_EQ(selected, QStringList{QStringLiteral("AUTO")});

    // Stays null if the catalog has no such row, and the assertion below then ends the test before
    // the click.
    ServerChoiceRow* finland = nullptr;
    for (ServerChoiceRow* row : rows) {
        if (row->option().code == QLatin1String("FI-Reality")) {
            finland = row;
        }
    }
    ASSERT_TRUE(finland);
    // Copied before the click, because the click closes the dialog that owns the row and the
    // values are still needed for the checks.
    const ServerOption chosen = finland->option();
    finland->click();
    EXPECT_TRUE(waitForDialog(QString()));
    // One choice has to reach three places: the selected code, the title of the last server and
    // the tile on the screen behind.
    EXPECT_EQ(harness.fields().selectedServerCode, chosen.code);
    EXPECT_EQ(harness.fields().lastConnectedServer, chosen.title);
    EXPECT_EQ(screen().serverTile()->value(), chosen.title);
    EXPECT_FALSE(harness.fields().connecting) << "choosing connects nothing";
    // The stored preferences are read only once the controller is idle, so that a save still under
    // way cannot make the check fail.
    harness.waitUntilIdle();
    EXPECT_EQ(harness.storedPreferences()[QStringLiteral("selectedServerCode")].toString(),
              chosen.code);
}

TEST_F(DialogsTest, ServerSelectorEdgeCases) {
    startWithWindow();
    // Both cases use one controller, and nothing here puts the full option list back, so the
    // second case starts from the list the first one left.
    const struct {
        const char* name;
        bool autoOnly;
        const char* selectedCode;
        int selectedRows;
    } cases[] = {
        {"one option, AUTO, selected", true, "AUTO", 1},
        {"a code no option has", false, "XX-Gone", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HomeStateTestAccess::change(harness.home(), [&c](HomeFields& f) {
            if (c.autoOnly) {
                f.serverOptions = _serverOptionsFromCatalog(std::nullopt);
            }
            // The code is written straight into the field. A choice made through the dialog could
            // not produce a code that no option has.
            f.selectedServerCode = QString::fromLatin1(c.selectedCode);
        });
        ASSERT_TRUE(show(dialogs()._showServerSelector()));
        int selected = 0;
        for (const ServerChoiceRow* row : controls<ServerChoiceRow>()) {
            selected += row->isSelected() ? 1 : 0;
        }
        // An unknown code marks no row at all; the selector does not fall back to marking AUTO.
        EXPECT_EQ(selected, c.selectedRows);
        if (c.autoOnly) {
            EXPECT_EQ(controls<ServerChoiceRow>().size(), 1);
        }
        dialog()->closeDialog();
    }
}

TEST_F(DialogsTest, ReserveDialogCopiesTheLink) {
    startWithWindow();
    ASSERT_TRUE(show(dialogs()._showReserveConnectionDialog()));
    EXPECT_EQ(dialog()->title(), QStringLiteral("Резервное подключение"));
    const auto paragraphs = dialog()->findChildren<QLabel*>();
    // Compares the accessible name, not the label's text, and only its opening sentence, so later
    // wording may change freely.
    const bool explained = std::any_of(paragraphs.begin(), paragraphs.end(), [](QLabel* label) {
        return label->accessibleName().startsWith(
            QStringLiteral("Основное подключение работает внутри Brannox VPN."));
    });
    EXPECT_TRUE(explained);
    QAbstractButton* get = button(QStringLiteral("Получить ссылку"));
    ASSERT_TRUE(get);
    get->click();
    EXPECT_TRUE(waitForDialog(QString())) << "the button closes the dialog first";
    // The dialog is already closed at this point, and the link reaches the clipboard later, so the
    // copy has to be waited for.
    ASSERT_TRUE(waitUntil([this] { return !harness.desktop->copied.isEmpty(); }));
    EXPECT_EQ(harness.desktop->copied.last(), world.urls().subscription);
    EXPECT_EQ(harness.snacks.last(), QStringLiteral("Резервная ссылка скопирована"));
    // The next opening must show the settled state, so the running work is allowed to finish
    // first.
    EXPECT_TRUE(waitUntil([this] { return !harness.fields().busy; }));

    ASSERT_TRUE(show(dialogs()._showReserveConnectionDialog()));
    // With a link at hand the button changes from getting it to copying it.
    EXPECT_TRUE(button(QStringLiteral("Скопировать ссылку")));
}

TEST_F(DialogsTest, VersionDialogChecksAndIgnoresPressesWhileChecking) {
    // The 600 ms delay keeps the check running long enough for the second press to fall inside it;
    // a quick reply would let the test pass without covering that case.
    world.setScenarioText(QStringLiteral("update-mirror-1"),
                          R"({"delayMs": 600, "body": "default",
                              "merge": {"version": "9.9.9", "build": 9}})");
    startWithWindow();
    ASSERT_TRUE(show(dialogs()._showVersionDialog()));
    EXPECT_EQ(dialog()->title(), QStringLiteral("Версия приложения"));
    // Reads the block afresh at each call, since its text goes from the prompt to the progress
    // note and then to the result.
    const auto result = [this] {
        return controls<DiagnosticTextBlock>().first()->text();
    };
    EXPECT_EQ(controls<DialogLine>().first()->value(), QStringLiteral("2.4.1+57"));
    EXPECT_EQ(result(), QStringLiteral("Нажмите «Проверить обновление»"));
    EXPECT_EQ(actionLabels(),
              (QStringList{QStringLiteral("Закрыть"), QStringLiteral("Проверить обновление")}));

    const auto before = requestsTo(QStringLiteral("update-mirror-1")).size();
    button(QStringLiteral("Проверить обновление"))->click();
    // Read right after the click with no event loop in between, so the text must change within the
    // click itself.
    EXPECT_EQ(result(), QStringLiteral("Проверяем обновление…"));
    QAbstractButton* checking = button(QStringLiteral("Проверяем…"));
    ASSERT_TRUE(checking);
    // The button stays enabled, so the second press really reaches the handler, and it is the
    // handler that must ignore it.
    EXPECT_TRUE(checking->isEnabled());
    checking->click(); // does nothing while checking
    ASSERT_TRUE(waitUntil([&] { return result() != QStringLiteral("Проверяем обновление…"); }));
    // Exactly one more request than before, although the button was pressed twice.
    EXPECT_EQ(requestsTo(QStringLiteral("update-mirror-1")).size(), before + 1);
    EXPECT_EQ(result(), QStringLiteral("Доступна версия 9.9.9+9"));
    // The last line carries the found version, written as version+build, so "9.9.9" and 9 give
    // "9.9.9+9".
    EXPECT_EQ(controls<DialogLine>().last()->value(), QStringLiteral("9.9.9+9"));
    EXPECT_TRUE(controls<DialogLine>().last()->isVisible());
    EXPECT_EQ(actionLabels(),
              (QStringList{QStringLiteral("Закрыть"), QStringLiteral("Проверить обновление"),
                           QStringLiteral("Скачать обновление")}));
    button(QStringLiteral("Скачать обновление"))->click();
    EXPECT_TRUE(waitForDialog(QString()));
    // Downloading means handing one address to the desktop; the dialog closes as it does so.
    ASSERT_EQ(harness.desktop->opened.size(), 1);
    EXPECT_TRUE(harness.desktop->opened.first().toString().endsWith(QStringLiteral(".zip")));
}

TEST_F(DialogsTest, VersionDialogClosedDuringTheCheckIsLeftAlone) {
    // The delay makes sure that the reply comes after the dialog has been closed.
    world.setScenarioText(QStringLiteral("update-mirror-1"), R"({"delayMs": 500})");
    startWithWindow();
    ASSERT_TRUE(show(dialogs()._showVersionDialog()));
    button(QStringLiteral("Проверить обновление"))->click();
    dialog()->closeDialog();
    // Waits until the check has run to its end without its dialog. Closing does not make this wait
    // needless: the work resumes later and must cope with the controls being gone.
    EXPECT_TRUE(waitUntil([this] { return dialogs().runningWork() == 0; }));
    settleEvents(50);
    // Reopened, it starts again from the beginning.
    ASSERT_TRUE(show(dialogs()._showVersionDialog()));
    EXPECT_EQ(controls<DiagnosticTextBlock>().first()->text(),
              QStringLiteral("Нажмите «Проверить обновление»"));
}

TEST_F(DialogsTest, TheAutomaticOfferIsShownOnceWithTheFirstThreeNotes) {
    // The sizes and notes are chosen for their edges: 1572864 bytes are 1.5 times 1048576 and show
    // as "1.5 MB", and the blank second note must be skipped without using up one of the three
    // places.
    world.setScenarioText(QStringLiteral("update-mirror-1"),
                          R"({"body": "default", "merge": {"version": "3.0.0", "build": 12,
                              "size_bytes": 1572864, "sha256": "ab12cd",
                              "notes": ["one", " ", "two", "three", "four", "five"]}})");
    harness.start();
    openWindow();
    harness.waitUntilIdle();
    // No tap leads here; the offer must open by itself once the start has finished.
    ASSERT_TRUE(waitForDialog(QStringLiteral("Доступна новая версия Brannox VPN")));
    QStringList lines;
    for (const DialogLine* line : controls<DialogLine>()) {
        lines.append(line->label() + QLatin1Char('=') + line->value());
    }
    // The order of the lines is checked as well, with the current version before the new one.
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("Текущая версия=2.4.1+57"),
                           QStringLiteral("Новая версия=3.0.0+12"), QStringLiteral("Размер=1.5 MB"),
                           QStringLiteral("Контрольная сумма=ab12cd")}));
    ASSERT_EQ(controls<DiagnosticTextBlock>().size(), 1);
    EXPECT_EQ(controls<DiagnosticTextBlock>().first()->title(), QStringLiteral("Что изменилось"));
    // Six notes come in. The blank one is dropped first and the next three are kept, so "three" is
    // shown and "four" is not.
    EXPECT_EQ(controls<DiagnosticTextBlock>().first()->text(),
              QStringLiteral("- one\n- two\n- three"));
    EXPECT_EQ(actionLabels(),
              (QStringList{QStringLiteral("Напомнить позже"), QStringLiteral("Обновить сейчас")}));

    // Makes the desktop report failure, so that the message for an update that cannot be opened is
    // covered too.
    harness.desktop->openWorks = false;
    button(QStringLiteral("Обновить сейчас"))->click();
    EXPECT_TRUE(waitForDialog(QString()));
    // The failed attempt is still recorded, which shows that the button did try the address once.
    EXPECT_EQ(harness.desktop->opened.size(), 1);
    EXPECT_EQ(m_window->snackBar()->message(), QStringLiteral("Не удалось открыть обновление"));
    // The pause gives a second offer the chance to appear before its absence is checked.
    settleEvents(200);
    EXPECT_EQ(dialog(), nullptr) << "offered once";
}

TEST_F(DialogsTest, UpdateDialogLeavesOutEmptyParts) {
    startWithWindow();
    // Size, checksum and notes stay unset. The version is lower than the running 2.4.1, and the
    // dialog shows it all the same, since it does not compare the two.
    AppUpdateInfo update;
    update.version = QStringLiteral("2.0.0");
    update.build = 3;
    update.downloadUrl = QStringLiteral("https://brannox.example/app.zip");
    ASSERT_TRUE(show(dialogs()._showUpdateDialog(update)));
    QStringList labels;
    for (const DialogLine* line : controls<DialogLine>()) {
        labels.append(line->label());
    }
    // Only the two version lines remain; the size and checksum lines are left out instead of being
    // shown with empty values.
    EXPECT_EQ(labels,
              (QStringList{QStringLiteral("Текущая версия"), QStringLiteral("Новая версия")}));
    EXPECT_TRUE(controls<DiagnosticTextBlock>().isEmpty());
    button(QStringLiteral("Напомнить позже"))->click();
    EXPECT_TRUE(waitForDialog(QString()));
    // Putting the update off must open nothing.
    EXPECT_TRUE(harness.desktop->opened.isEmpty());
}

// One diagnostics row as plain values. The defaulted comparison covers label, value and state, so
// a right text with the wrong state still fails.
struct RowValue {
    QString label;
    QString value;
    DiagnosticState state;
    bool operator==(const RowValue&) const = default;
};

// GoogleTest finds this by the argument's namespace, so it must stay in the same one as RowValue.
// The state is printed as its number.
void PrintTo(const RowValue& row, std::ostream* out) {
    *out << row.label.toStdString() << " = " << row.value.toStdString() << " ("
         << static_cast<int>(row.state) << ")";
}

TEST_F(DialogsTest, DiagnosticsRowsFollowTheControllersValues) {
    startWithWindow();
    // Copies the values out of the controls, so a list taken here outlives its dialog and can be
    // compared with a later one.
    const auto rows = [this] {
        QList<RowValue> values;
        for (const DiagnosticRow* row : controls<DiagnosticRow>()) {
            values.append({row->label(), row->value(), row->state()});
        }
        return values;
    };
    // If show() does not see the dialog in time, it is waited for once more before the test gives
    // up.
    ASSERT_TRUE(show(dialogs()._showTechnicalDiagnosticsDialog()) ||
                waitForDialog(QStringLiteral("Диагностика")));
    using S = DiagnosticState;
    const QString version = QStringLiteral("2.4.1+57");
    // This list also fixes the positions that the second half uses as indexes; a row put in the
    // middle moves those numbers.
    EXPECT_EQ(rows(),
              (QList<RowValue>{
                  {QStringLiteral("API"), QStringLiteral("доступен"), S::yes},
                  {QStringLiteral("Каталог серверов"), QStringLiteral("актуален · 4"), S::yes},
                  {QStringLiteral("VPN"), QStringLiteral("отключён"), S::no},
                  {QStringLiteral("Конфигурация VPN"), QStringLiteral("не получена"), S::no},
                  {QStringLiteral("Права VPN"), QStringLiteral("есть"), S::yes},
                  {QStringLiteral("Версия приложения"), version, S::none},
                  {QStringLiteral("Версия подключения"), QStringLiteral("1.13.4"), S::none},
                  {QStringLiteral("Сервер"), QStringLiteral("Автоматически"), S::none},
                  {QStringLiteral("IP до VPN"), QStringLiteral("не проверен"), S::none},
                  {QStringLiteral("IP после VPN"), QStringLiteral("не проверен"), S::none},
                  {QStringLiteral("Проверка туннеля"),
                   QStringLiteral("не проводилась; потерь за сеанс: 0"), S::none},
                  {QStringLiteral("Последняя ошибка"), QStringLiteral("нет"), S::yes},
              }));
    const QList<DiagnosticTextBlock*> blocks = controls<DiagnosticTextBlock>();
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0]->title(), QStringLiteral("Проверка трафика"));
    EXPECT_EQ(blocks[0]->text(), QStringLiteral("не проверено"));
    EXPECT_EQ(blocks[1]->title(), QStringLiteral("Тайминги подключения"));
    EXPECT_EQ(blocks[1]->text(), QStringLiteral("нет данных"));
    // The timings can be marked with the mouse, so a user can copy part of them.
    EXPECT_TRUE(blocks[1]->textLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    dialog()->closeDialog();

    // No catalog, a failed connection, no administrator rights, a stored link.
    world.setAdmin(false);
    // The fields are set directly, to bring several failures together in one state without having
    // to cause them. Both checks carry the same fixed time, so the expected text does not depend
    // on the clock.
    HomeStateTestAccess::change(harness.home(), [](HomeFields& f) {
        f.serverCatalog.reset();
        f.catalogStatus = QStringLiteral("не загружен");
        f.vpnStatus = QStringLiteral("error");
        f.lastError = QStringLiteral("FI-Reality: VPN-сервер запустился, но не передаёт трафик");
        f.vpnSubscriptionUrl = QStringLiteral("https://sub.example/x");
        f.apiStatus = QStringLiteral("недоступен");
        const QDateTime at(QDate(2026, 3, 5), QTime(9, 7, 3));
        f.tunnelHealth.recordCheck(false, at);
        f.tunnelHealth.recordCheck(false, at);
    });
    dialogs().start(dialogs()._showTechnicalDiagnosticsDialog());
    ASSERT_TRUE(waitForDialog(QStringLiteral("Диагностика")));
    const QList<RowValue> changed = rows();
    EXPECT_EQ(changed[0], (RowValue{QStringLiteral("API"), QStringLiteral("недоступен"), S::no}));
    EXPECT_EQ(changed[1], (RowValue{QStringLiteral("Каталог серверов"),
                                    QStringLiteral("не загружен · 0"), S::no}));
    // The stored link alone is enough for "получена"; no configuration was fetched in this test.
    EXPECT_EQ(changed[3],
              (RowValue{QStringLiteral("Конфигурация VPN"), QStringLiteral("получена"), S::yes}));
    EXPECT_EQ(changed[4], (RowValue{QStringLiteral("Права VPN"), QStringLiteral("нет"), S::no}));
    // Two failed checks in a row count as one loss, hence 1 and not 2. The time is padded to two
    // digits, so 9:7:3 becomes "09:07:03".
    EXPECT_EQ(changed[10],
              (RowValue{QStringLiteral("Проверка туннеля"),
                        QStringLiteral("09:07:03 — трафика нет; потерь за сеанс: 1"), S::no}));
    // The stored error begins with "FI-Reality: ", and the row shows the message without that
    // server name.
    EXPECT_EQ(changed[11],
              (RowValue{QStringLiteral("Последняя ошибка"),
                        QStringLiteral("VPN-сервер запустился, но не передаёт трафик"), S::no}));

    button(QStringLiteral("Скопировать отчёт"))->click();
    ASSERT_TRUE(waitUntil([this] { return !harness.desktop->copied.isEmpty(); }));
    // Only the heading of the report is fixed here; the lines after it are not compared.
    EXPECT_TRUE(harness.desktop->copied.last().startsWith(QStringLiteral("Brannox VPN Windows\n")));
    EXPECT_EQ(harness.snacks.last(), QStringLiteral("Отчёт скопирован"));
    EXPECT_EQ(dialog()->title(), QStringLiteral("Диагностика")) << "the copy keeps it open";
}

TEST_F(DialogsTest, FrameIsModalAndClosesFromOutsideOrEscape) {
    startWithWindow(QSize(1000, 600));
    // The diagnostics are taller than this window: title and actions stay, the body scrolls.
    dialogs().start(dialogs()._showTechnicalDiagnosticsDialog());
    ASSERT_TRUE(waitForDialog(QStringLiteral("Диагностика")));
    ui::TamselDialog* open = dialog();
    // The content is taller than the window, so the panel is held at the window's height of 600
    // less heightRoom, not at the height its rows would need.
    EXPECT_EQ(open->panel()->height(), 600 - ui::TamselDialog::heightRoom);
    EXPECT_LE(open->panel()->width(), ui::TamselDialog::maxPanelWidth);
    // A maximum above zero means that the body overflows and can be scrolled, which the height
    // limit relies on to keep the lower rows within reach.
    EXPECT_GT(open->bodyArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(
        open->panel()->rect().contains(open->actions().first()->geometry().translated(0, 0)));
    EXPECT_FALSE(screen().isEnabled()) << "the screen behind takes nothing";

    // A click inside the panel keeps it; outside closes it.
    QTest::mouseClick(open, Qt::LeftButton, {}, open->panel()->geometry().center());
    EXPECT_FALSE(open->isClosed());
    // A point near the window's corner lies outside the centred panel but still on the dialog,
    // which covers the whole window and so receives the click.
    QTest::mouseClick(open, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(waitForDialog(QString()));
    // The screen was disabled while the dialog was open and has to be given back on closing, or
    // the window would stay dead.
    EXPECT_TRUE(screen().isEnabled());

    ASSERT_TRUE(show(dialogs()._showSettingsDialog()));
    // Escape goes to the control that has the focus, so it must find its way from there up to the
    // dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitForDialog(QString()));
}

TEST_F(DialogsTest, OneDialogAtATime) {
    startWithWindow();
    ASSERT_TRUE(show(dialogs()._showSettingsDialog()));
    // QPointer turns null once the dialog is destroyed, so the check below holds whether the old
    // one is already deleted or merely closed.
    QPointer<ui::TamselDialog> settings = dialog();
    ASSERT_TRUE(show(dialogs()._showReserveConnectionDialog()));
    EXPECT_TRUE(!settings || settings->isClosed());
    EXPECT_EQ(dialog()->title(), QStringLiteral("Резервное подключение"));
    // Lets a deferred deletion run, so the count below shows that the replaced dialog has really
    // left the window.
    settleEvents();
    EXPECT_EQ(m_window->findChildren<ui::TamselDialog*>().size(), 1);
}

} // namespace
} // namespace brannox::testing
