#pragma once

#include <QWidget>

namespace brannox::earth {

// The space background: fills its whole area with the radial ground and the star field. Meant as
// the parent of all the screen's content. A repaint draws only the part asked for, the ground
// straight into the window's pixels; no picture of the window is kept.
class SpaceBackground : public QWidget {
    Q_OBJECT

public:
    explicit SpaceBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace brannox::earth
