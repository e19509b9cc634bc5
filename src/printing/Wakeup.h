#pragma once

#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <chrono>

namespace kalvory {

// One wait for "something happened" with a time limit. Signal handlers call wake(); wait()
// returns false when the limit passed first. Used where success and failure arrive as different
// signals, so neither has to wait out the other's timeout.
class Wakeup {
public:
    explicit Wakeup(std::chrono::milliseconds limit) {
        m_timer.setSingleShot(true);
        m_timer.setInterval(limit);
    }
    void setLimit(std::chrono::milliseconds limit) { m_timer.setInterval(limit); }
    void wake() {
        m_woken = true;
        m_timer.start(0);
    }
    QCoro::Task<bool> wait() {
        if (!m_woken) {
            m_timer.start();
            co_await m_timer;
        }
        const bool woken = m_woken;
        m_woken = false;
        co_return woken;
    }

private:
    QTimer m_timer;
    bool m_woken = false;
};

} // namespace kalvory
