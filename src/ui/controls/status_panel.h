#pragma once

#include "ui/controls/widget_picture.h"
#include "ui/theme/glow_layer.h"
#include "ui/theme/wrapped_text.h"

#include <QRgb>
#include <QString>
#include <QWidget>

namespace brannox::ui {

// The connection status: the title in the status colour with a glow of that colour (at most 2
// lines) above the subtitle (70 % white, at most 4 lines), on a panel whose shadow is the status
// colour (painted by its GlowLayer parent). Its height follows its width.
class StatusPanel : public QWidget, public GlowSource {
    Q_OBJECT

public:
    static constexpr int glowMargin = 0;

    explicit StatusPanel(QWidget* parent = nullptr);

    void setStatus(const QString& title, const QString& subtitle, QRgb colour);
    const QString& title() const { return m_title; }
    const QString& subtitle() const { return m_subtitle; }
    QRgb statusColour() const { return m_colour; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QList<GlowSpec> glows() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The panel and glows (kept as a picture) or, with `text`, what is drawn over them in place.
    void _paint(QPainter& painter, bool overlay) const;

    WidgetPicture m_picture;
    struct Layout {
        WrappedText title;
        WrappedText subtitle;
        double height = 0;
    };
    Layout _layout(double panelWidth) const;

    QString m_title;
    QString m_subtitle;
    QRgb m_colour = 0;
};

} // namespace brannox::ui
