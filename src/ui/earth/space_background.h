#pragma once

#include <QImage>
#include <QWidget>

namespace brannox::earth {

// The space background: fills its whole area with the radial ground and the star field. Meant as
// the parent of all the screen's content. The picture is drawn once per size and device pixel
// ratio and copied on every paint, so repainting any control above it costs a copy of the
// uncovered pixels only.
class SpaceBackground : public QWidget {
    Q_OBJECT

public:
    explicit SpaceBackground(QWidget* parent = nullptr);

    // How many times the picture has been drawn (not copied); for tests and measurements.
    int drawCount() const { return m_drawCount; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    double m_pictureScale = 0;
    int m_drawCount = 0;
};

} // namespace brannox::earth
