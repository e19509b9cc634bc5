#pragma once

#include <QTimer>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

namespace kalvory {

// One wait for "something happened" with a time limit. Signal handlers call wake(); wait()
// returns false when the limit passed first. Used where success and failure arrive as different
// signals, so neither has to wait out the other's timeout.
class Wakeup {
public:
    explicit Wakeup(std::chrono::milliseconds limit)
    {
        _timer.setSingleShot(true);
        _timer.setInterval(limit);
    }
    void setLimit(std::chrono::milliseconds limit) { _timer.setInterval(limit); }
    void wake()
    {
        _woken = true;
        _timer.start(0);
    }
    QCoro::Task<bool> wait()
    {
        if (!_woken) {
            _timer.start();
            co_await _timer;
        }
        const bool woken = _woken;
        _woken = false;
        co_return woken;
    }

private:
    QTimer _timer;
    bool _woken = false;
};

} // namespace kalvory
