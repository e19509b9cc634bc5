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
    explicit Wakeup(std::chrono::milliseconds limit) : m_limit(limit) { m_timer.setSingleShot(true); }
    void setLimit(std::chrono::milliseconds limit) { m_limit = limit; }
    void wake() {
        m_woken = true;
        m_timer.start(0); // ends a wait under way at once; the next wait runs the full limit again
    }
    QCoro::Task<bool> wait() {
        if (!m_woken) {
            m_timer.start(m_limit);
            co_await m_timer;
        }
        const bool woken = m_woken;
        m_woken = false;
        co_return woken;
    }

private:
    QTimer m_timer;
    std::chrono::milliseconds m_limit;
    bool m_woken = false;
};

} // namespace kalvory
