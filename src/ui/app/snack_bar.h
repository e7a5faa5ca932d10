#pragma once

#include <QString>
#include <QWidget>

class QTimer;

namespace brannox::ui {

// The transient message at the bottom of the window: one at a time, a new one replaces the one
// on screen at once and gets its own 4 seconds.
class SnackBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int showMs = 4000;

    // `host` is the window content it floats over.
    explicit SnackBar(QWidget* host);

    void showMessage(const QString& message);
    QString message() const { return m_message; }
    bool isShowing() const { return isVisible(); }
    int remainingMs() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _place();

    QString m_message;
    QTimer* m_timer;
};

} // namespace brannox::ui
