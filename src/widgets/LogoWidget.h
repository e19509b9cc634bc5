#pragma once

#include <QWidget>

class QPainter;

namespace kalvory {

// The KALVORY mark, drawn rather than loaded so it stays sharp at any size: a maroon tile with a
// receipt folding into a "K", and the name below it.
class LogoWidget final : public QWidget {
    Q_OBJECT
public:
    explicit LogoWidget(int width, QWidget* parent = nullptr, bool withName = true);
    QSize sizeHint() const override;

    // The mark alone (tile, receipt and "K") into `tile`; the application icon is drawn from it.
    static void paintMark(QPainter& p, const QRectF& tile);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_width;
    bool m_withName;
};

} // namespace kalvory
