/*
 * Puts a real main window over the harness's home and drives it for the tests. Opening waits until
 * the window is exposed and active, then lets pending events run, so a test starts with a settled
 * window. Dialogs are started as coroutine tasks, and the lookups work on whichever dialog is open
 * at that moment.
 */
#include "window_fixture.h"

#include <QTest>

namespace brannox::testing {

ui::MainWindow& WindowTest::openWindow(QSize size) {
    m_window = std::make_unique<ui::MainWindow>(harness.home(),
                                                ui::windowDesktopOf(harness.home().services()));
    m_window->resize(size);
    m_window->show();
    // EXPECT rather than ASSERT, because a gtest ASSERT can't be used in a function that returns a
    // value.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    settleEvents();
    return *m_window;
}

ui::MainWindow& WindowTest::startWithWindow(QSize size) {
    startAndSettle();
    return openWindow(size);
}

ui::TamselDialog* WindowTest::show(QCoro::Task<void>&& task) {
    dialogs().start(std::move(task));
    settleEvents();
    return dialog();
}

QAbstractButton* WindowTest::button(const QString& text) const {
    if (ui::TamselDialog* open = dialog()) {
        for (QAbstractButton* candidate : open->findChildren<QAbstractButton*>()) {
            if (candidate->text() == text && candidate->isVisible()) {
                return candidate;
            }
        }
    }
    return nullptr;
}

bool WindowTest::waitForDialog(const QString& title) {
    return waitUntil([this, title] {
        const ui::TamselDialog* open = dialog();
        return title.isEmpty() ? open == nullptr : open && open->title() == title;
    });
}

void WindowTest::settleEvents(int ms) {
    QTest::qWait(ms);
}

void WindowTest::TearDown() {
    // The window is built on the harness's home, so it goes before the base class tears that down.
    m_window.reset();
    HomeWorldTest::TearDown();
}

} // namespace brannox::testing
