#pragma once

// A window over a controller that runs against a fresh test world: the main window at a chosen
// size, offscreen, with helpers to open dialogs and to find their controls.

#include "home_harness.h"

#include "ui/app/main_window.h"
#include "ui/dialogs/home_dialogs.h"
#include "ui/dialogs/tamsel_dialog.h"
#include "ui/main_screen/main_screen.h"

#include <QAbstractButton>

#include <memory>

namespace brannox::testing {

class WindowTest : public HomeWorldTest {
protected:
    // The window over the running controller, shown at `size`.
    ui::MainWindow& openWindow(QSize size = QSize(1200, 780));
    // Starts the controller, settles it, then opens the window.
    ui::MainWindow& startWithWindow(QSize size = QSize(1200, 780));

    ui::MainScreen& screen() const { return *m_window->screen(); }
    ui::HomeDialogs& dialogs() const { return *m_window->dialogs(); }
    ui::TamselDialog* dialog() const { return m_window->dialogs()->currentDialog(); }
    // Opens a dialog the way its `_show…` does and gives it (the task runs on).
    ui::TamselDialog* show(QCoro::Task<void>&& task);
    // The button of the open dialog with this text, or null.
    QAbstractButton* button(const QString& text) const;
    // The open dialog's controls of one kind, top to bottom.
    template <typename Control> QList<Control*> controls() const {
        QList<Control*> found;
        if (ui::TamselDialog* open = dialog()) {
            for (QWidget* widget : open->bodyControls()) {
                if (auto* control = qobject_cast<Control*>(widget)) {
                    found.append(control);
                }
            }
        }
        return found;
    }
    // Runs the loop until the open dialog has this title (or none is open for "").
    bool waitForDialog(const QString& title);
    // Lets posted events and paints happen.
    static void settleEvents(int ms = 30);

    void TearDown() override;

    std::unique_ptr<ui::MainWindow> m_window;
};

} // namespace brannox::testing
