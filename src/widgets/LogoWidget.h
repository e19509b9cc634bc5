#pragma once

#include <QWidget>

namespace kalvory {

// The KALVORY mark, drawn rather than loaded so it stays sharp at any size: a maroon tile with a
// receipt folding into a "K", and the name below it.
class LogoWidget final : public QWidget {
    Q_OBJECT
public:
    explicit LogoWidget(int width, QWidget* parent = nullptr, bool withName = true);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_width;
    bool m_withName;
};

} // namespace kalvory
