#pragma once

#include <QWidget>

namespace brannox::ui {

// A stand-in for the globe until the real one takes its place: the globe's loading disc (a
// blue-black sphere whose highlight brightens with the pulse) in a box of a given side. It
// repaints only when the pulse visibly changes it; the rotation changes nothing on it.
class EarthSlot : public QWidget {
    Q_OBJECT

public:
    explicit EarthSlot(QWidget* parent = nullptr);

    void setBoxSize(double size);
    double boxSize() const { return m_boxSize; }
    void setRotation(double rotation);
    double rotation() const { return m_rotation; }
    void setPulse(double pulse);
    double pulse() const { return m_pulse; }
    // How far the picture spills around its box (the stand-in draws inside it).
    static double spill(double) { return 0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_boxSize = 0;
    double m_rotation = 0;
    double m_pulse = 0;
    int m_highlightAlpha = -1;
};

} // namespace brannox::ui
