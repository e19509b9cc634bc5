#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QScreen;
class QWidget;

namespace kalvory {

class CustomerDisplayController;
class CustomerDisplayWindow;
class HomeController;
class LocalStorageService;

// The customer display of one counter screen: its controller and its window, put on the chosen
// screen while the counter is on view, hidden when the setting is off, when there is no second
// screen, or when the chosen one is unplugged, and back when it returns. Lives as long as the
// counter's screen (a child of it); the window is a top-level of its own.
class CustomerDisplay final : public QObject {
    Q_OBJECT
public:
    CustomerDisplay(HomeController& home, LocalStorageService& storage, QWidget& counterView);
    ~CustomerDisplay() override;

    CustomerDisplayController* controller() const { return m_controller; }
    CustomerDisplayWindow* window() const { return m_window.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The screens there are now, without `leaving` (the screen whose removal is being announced,
    // should the list still hold it then).
    void _readScreens(QScreen* leaving = nullptr);
    void _place();

    QWidget& m_counterView;
    CustomerDisplayController* m_controller = nullptr;
    std::unique_ptr<CustomerDisplayWindow> m_window;
};

} // namespace kalvory
