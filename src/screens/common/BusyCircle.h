#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace kalvory {

// A small turning arc that says "working" inside a button or a status line.
class BusyCircle final : public QWidget {
    Q_OBJECT
public:
    explicit BusyCircle(int diameter, QColor colour, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    QColor m_colour;
    int m_angle = 0;
    QTimer* m_timer;
};

// Small line icons drawn in code, so they look the same whatever icon theme the PC has.
namespace drawnIcon {
QIcon mail(const QColor& colour, int size);
QIcon lock(const QColor& colour, int size, bool open);
QIcon sync(const QColor& colour, int size);
QIcon check(const QColor& colour, int size);
QIcon back(const QColor& colour, int size);
} // namespace drawnIcon

} // namespace kalvory
