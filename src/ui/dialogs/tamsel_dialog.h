#pragma once

#include "common/shared_result.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace brannox::ui {

class NeonTextButton;

// A modal dialog over the window: the whole window dimmed behind it, a click outside the panel
// or Esc closes it like its close button. The panel is at most 500 wide and at most
// min(680, window height - 64) high, centred: the title (magenta, heavy), the body controls in
// a column that scrolls when it does not fit, and the actions in a row on the right.
//
// Closing is final: the dialog hides, closed() finishes and the widget is deleted later. A
// dialog destroyed without being closed (its window went) finishes closed() too, so whatever
// awaits it always resumes.
class TamselDialog : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxPanelWidth = 500;
    static constexpr int maxPanelHeight = 680;
    static constexpr int heightRoom = 64; // the panel is at most this much shorter than the window

    // `host` is the window content the dialog covers.
    TamselDialog(const QString& title, QWidget* host);
    ~TamselDialog() override;

    QString title() const { return m_title; }

    // The body, top to bottom.
    void addBody(QWidget* control);
    QList<QWidget*> bodyControls() const;
    // An action button at the right end of the row; its click runs `action` directly.
    NeonTextButton* addAction(const QString& label, bool primary, std::function<void()> action);
    QList<NeonTextButton*> actions() const;

    QWidget* panel() const { return m_panel; }
    QScrollArea* bodyArea() const { return m_scroll; }

    // The control that has the keyboard focus when the dialog opens: the one Enter may safely
    // press (the selected row, a harmless check). Without one, or while it is hidden, the first
    // plain action (the one that only closes) has it.
    void setDefaultFocus(QWidget* control) { m_defaultFocus = control; }
    // Shows the dialog over its window and gives the keyboard focus to its safe default.
    void open();
    // Closes the dialog (once); later calls do nothing.
    void closeDialog();
    bool isClosed() const { return m_closedFlag; }
    // Finished once the dialog has been closed or destroyed.
    SharedResult<void> closed() const { return m_closed.result(); }

    // Lays the panel out again after its body changed.
    void refit();

Q_SIGNALS:
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QWidget* m_panel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QHBoxLayout* m_actionsLayout = nullptr;
    QList<NeonTextButton*> m_actions;
    QPointer<QWidget> m_defaultFocus;
    bool m_closedFlag = false;
    Completer<void> m_closed;
};

} // namespace brannox::ui
