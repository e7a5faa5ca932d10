#pragma once

#include <QPixmap>
#include <QWidget>

namespace brannox::ui {

// A stand-in for the space background until the real one takes its place: a dark radial
// ground with fixed faint stars, painted once per size and kept.
class PlaceholderSpace : public QWidget {
    Q_OBJECT

public:
    explicit PlaceholderSpace(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_cache;
};

} // namespace brannox::ui
