/*
 * Keeps the customer window on the screen its controller names. Screen changes and the counter
 * view's show and hide events are fed to the controller, which signals when its answer differs;
 * the window is then moved, shown or hidden to match.
 */
#include "screens/home/display/CustomerDisplay.h"

#include "framework/Logging.h"
#include "screens/home/display/CustomerDisplayController.h"
#include "screens/home/display/CustomerDisplayWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace kalvory {

CustomerDisplay::CustomerDisplay(HomeController& home, LocalStorageService& storage, QWidget& counterView)
    : QObject(&counterView), m_counterView(counterView),
      m_controller(new CustomerDisplayController(home, storage, this)),
      m_window(std::make_unique<CustomerDisplayWindow>(*m_controller)) {
    // Connected before the first readings below, which may already announce a placement.
    connect(m_controller, &CustomerDisplayController::screenChanged, this, &CustomerDisplay::_place);
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app) {
        connect(app, &QGuiApplication::screenAdded, this, [this] { _readScreens(); });
        connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen* screen) { _readScreens(screen); });
        connect(app, &QGuiApplication::primaryScreenChanged, this, [this] { _readScreens(); });
    }
    counterView.installEventFilter(this);
    _readScreens();
    // A view already visible sends no new Show event, so its present state is read here.
    m_controller->setCounterShown(counterView.isVisible());
}

// Defined here because the unique_ptr needs the complete window type; the window goes before the
// controller it refers to, which is deleted later as a child object.
CustomerDisplay::~CustomerDisplay() = default;

bool CustomerDisplay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_counterView) {
        switch (event->type()) {
        case QEvent::Show:
            // Back from the settings screen, perhaps with another choice.
            m_controller->reloadSettings();
            // After a Hide the controller names no screen until the next call, so both readings
            // settle first and the window is placed once.
            _readScreens();
            m_controller->setCounterShown(true);
            break;
        case QEvent::Hide:
            m_controller->setCounterShown(false);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void CustomerDisplay::_readScreens(QScreen* leaving) {
    QStringList names;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != leaving) {
            names << screen->name();
        }
    }
    QScreen* counter = m_counterView.window() ? m_counterView.window()->screen() : nullptr;
    // With nothing leaving, this also matches a counter that has no screen yet; the primary one
    // stands in.
    if (counter == leaving) {
        counter = QGuiApplication::primaryScreen();
    }
    m_controller->setScreens(names, counter && counter != leaving ? counter->name() : QString());
    // Same placement, other geometry (a screen resized): fit it again.
    if (m_window->isVisible()) {
        _place();
    }
}

void CustomerDisplay::_place() {
    const std::optional<QString> name = m_controller->screen();
    QScreen* target = nullptr;
    if (name) {
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen->name() == *name) {
                target = screen;
                break;
            }
        }
    }
    if (!target) {
        if (m_window->isVisible()) {
            qCInfo(lcUi).noquote() << "Customer display hidden";
        }
        m_window->hide();
        return;
    }
    m_window->setScreen(target);
    // The geometry is in desktop coordinates, so it moves the window as well as sizing it: a
    // screen at x 1920 puts the left edge there.
    m_window->setGeometry(target->geometry());
    if (!m_window->isVisible()) {
        m_window->show();
        qCInfo(lcUi).noquote() << "Customer display shown on" << target->name();
    }
}

} // namespace kalvory
