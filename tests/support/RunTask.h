#pragma once

// Blocking wait for a coroutine in tests. QCoro 0.8's QCoro::waitFor() never returns when the
// task throws (its nested loop is only quit on success), so tests that expect an exception use
// this instead: it runs a nested event loop until the task ends and rethrows what it threw.

#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace kalvory::testing {

namespace detail {

template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& error, bool& done,
                      QEventLoop& loop) {
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<> runVoid(QCoro::Task<> task, std::exception_ptr& error, bool& done, QEventLoop& loop) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace detail

template <typename T>
T runTask(QCoro::Task<T> task) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
        auto runner = detail::runVoid(std::move(task), error, done, loop);
        if (!done) {
            loop.exec();
        }
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        std::optional<T> result;
        auto runner = detail::runInto(std::move(task), result, error, done, loop);
        if (!done) {
            loop.exec();
        }
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*result);
    }
}

} // namespace kalvory::testing
