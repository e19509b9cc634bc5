#pragma once

#include "framework/Dialogs.h"

#include <QWidget>

namespace kalvory {

class Dimensions;

// The two-button confirmation sheet, risen from the bottom of the window over a dimmed screen.
// It does nothing by itself: its actions decide whether to close it.
class CommonBottomAlert final : public QWidget {
    Q_OBJECT
public:
    CommonBottomAlert(BottomAlert alert, const Dimensions& dimensions, QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitToWindow();

    BottomAlert m_alert;
    QWidget& m_window;
};

} // namespace kalvory
