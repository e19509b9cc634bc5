#pragma once

// A private X display (Xvfb) split into two screens, as a counter PC with a customer display has
// them: "COUNTER", 1280 × 800 at the left, and "CUSTOMER", 800 × 480 beside it. The split is made of
// RandR monitors, which Qt's xcb platform reports as screens of their own and follows at run time,
// so a test can unplug a screen and plug it back (xrandr --delmonitor / --setmonitor).
//
//     VirtualScreens screens;          // before the QApplication
//     if (screens.ok()) screens.useForThisProcess();
//     ...
//     screens.unplug(VirtualScreens::kCustomer);

#include <QProcess>
#include <QRect>
#include <QString>

#include <memory>

namespace kalvory::test {

class VirtualScreens final {
public:
    static inline const QString kCounter = QStringLiteral("COUNTER");
    static inline const QString kCustomer = QStringLiteral("CUSTOMER");
    static constexpr QRect kCounterArea{0, 0, 1280, 800};
    static constexpr QRect kCustomerArea{1280, 0, 800, 480};

    VirtualScreens();
    ~VirtualScreens();
    VirtualScreens(const VirtualScreens&) = delete;
    VirtualScreens& operator=(const VirtualScreens&) = delete;

    bool ok() const { return m_error.isEmpty(); }
    // Why there is no display (Xvfb or xrandr missing, no free display number).
    QString error() const { return m_error; }
    QString display() const { return m_display; }
    // Points this process at the display (DISPLAY, the xcb platform): before the QApplication.
    void useForThisProcess() const;

    bool unplug(const QString& name);
    bool plugCustomer();

private:
    bool start();
    bool xrandr(const QStringList& arguments);

    std::unique_ptr<QProcess> m_x;
    QString m_display;
    QString m_error;
};

} // namespace kalvory::test
