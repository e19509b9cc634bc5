// The out-of-line functions that Debian's QCoro 0.8 headers declare for timers, QIODevice and
// QNetworkReply. A coroutine is resumed from the event loop, never inside the signal that woke
// it: the code after a co_await may delete the object that is still emitting.

#include <QCoro/QCoroIODevice>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <QCoreApplication>
#include <QNetworkReply>
#include <QTimer>

namespace {

// Suspends coroutines until a timer, device or network reply signals, then resumes them by a call
// queued on the application object, so a QCoreApplication must exist and its event loop must run.
// The operation classes are awaiters: await_ready skips the wait when no signal is needed,
// await_suspend connects the signals and hands the coroutine to resumeLater, and await_resume
// fetches the result. The Task functions check the current state first and then await either such
// an operation or qCoro with a signal and a timeout. Objects can disappear during a wait, so the
// device functions test their pointer again before using it.
void resumeLater(std::coroutine_handle<> awaiting) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [awaiting]() mutable { awaiting.resume(); }, Qt::QueuedConnection);
}

} // namespace

namespace QCoro::detail {

// ---- QTimer --------------------------------------------------------------------------------------

QCoroTimer::WaitForTimeoutOperation::WaitForTimeoutOperation(QTimer* timer) : mTimer(timer) {}
QCoroTimer::WaitForTimeoutOperation::WaitForTimeoutOperation(QTimer& timer) : mTimer(&timer) {}

// A missing or stopped timer counts as ready, since no timeout would come to end the wait.
bool QCoroTimer::WaitForTimeoutOperation::await_ready() const noexcept { return !mTimer || !mTimer->isActive(); }

void QCoroTimer::WaitForTimeoutOperation::await_suspend(std::coroutine_handle<> awaiting) {
    // Once await_suspend has returned, the coroutine stays suspended until something resumes it,
    // so a timer that is not running needs a queued resume here instead of a connection.
    if (!mTimer || !mTimer->isActive()) {
        resumeLater(awaiting);
        return;
    }
    // The single-shot connection keeps a repeating timer from resuming the same handle again at
    // its next timeout, which would be undefined behaviour.
    mConn = QObject::connect(
        mTimer, &QTimer::timeout, mTimer, [awaiting] { resumeLater(awaiting); }, Qt::SingleShotConnection);
}

void QCoroTimer::WaitForTimeoutOperation::await_resume() const {}

QCoroTimer::QCoroTimer(QTimer* timer) : mTimer(timer) {}

// Returns at once when the timer is not running; for a repeating timer it waits for the next
// timeout only.
Task<void> QCoroTimer::waitForTimeout() const {
    if (mTimer && mTimer->isActive()) {
        co_await WaitForTimeoutOperation(mTimer.data());
    }
}

// ---- QIODevice -------------------------------------------------------------------------------------

QCoroIODevice::OperationBase::OperationBase(QIODevice* device) : mDevice(device) {}

// All the connections go before the resume is queued. Otherwise readyRead followed by
// aboutToClose, both before the event loop runs, would queue two resumes of one coroutine.
// mFinishedConn is set only for network replies; disconnecting an empty connection does nothing.
void QCoroIODevice::OperationBase::finish(std::coroutine_handle<> awaiting) {
    QObject::disconnect(mConn);
    QObject::disconnect(mCloseConn);
    QObject::disconnect(mFinishedConn);
    resumeLater(awaiting);
}

QCoroIODevice::ReadOperation::ReadOperation(QIODevice* device, std::function<QByteArray(QIODevice*)>&& resultCb)
    : OperationBase(device), mResultCb(std::move(resultCb)) {}

bool QCoroIODevice::ReadOperation::await_ready() const noexcept {
    // A missing, closed or unreadable device is ready too: waiting would bring no data, and
    // await_resume then returns whatever the callback or the null check gives.
    if (!mDevice || !mDevice->isOpen() || !mDevice->isReadable() || mDevice->bytesAvailable() > 0) {
        return true;
    }
    // A finished reply with nothing buffered will send no further readyRead, so it must not be
    // waited for.
    const auto* reply = qobject_cast<const QNetworkReply*>(mDevice.data());
    return reply && reply->isFinished();
}

// await_ready has already let a null device through without suspending, so device is valid here.
// Capturing this is possible because the operation lives in the suspended coroutine's frame until
// finish has queued the resume.
void QCoroIODevice::ReadOperation::await_suspend(std::coroutine_handle<> awaiting) noexcept {
    QIODevice* device = mDevice.data();
    mConn = QObject::connect(device, &QIODevice::readyRead, device, [this, awaiting] { finish(awaiting); });
    mCloseConn = QObject::connect(device, &QIODevice::aboutToClose, device, [this, awaiting] { finish(awaiting); });
    // A reply with an empty body can finish without any readyRead, so finished has to wake the
    // coroutine as well.
    if (auto* reply = qobject_cast<QNetworkReply*>(device)) {
        mFinishedConn =
            QObject::connect(reply, &QNetworkReply::finished, reply, [this, awaiting] { finish(awaiting); });
    }
}

// The device may be deleted between the signal and the queued resume; the result is then an empty
// array.
QByteArray QCoroIODevice::ReadOperation::await_resume() { return mDevice ? mResultCb(mDevice.data()) : QByteArray(); }

QCoroIODevice::ReadAllOperation::ReadAllOperation(QIODevice* device)
    : ReadOperation(device, [](QIODevice* d) { return d->readAll(); }) {}
QCoroIODevice::ReadAllOperation::ReadAllOperation(QIODevice& device) : ReadAllOperation(&device) {}

QCoroIODevice::QCoroIODevice(QIODevice* device) : mDevice(device) {}

// Waits at most once, and only when nothing is buffered, so it returns what has arrived by then
// rather than everything up to the end of the stream. The outcome of the wait is not passed on: a
// timeout shows only as an empty array.
Task<QByteArray> QCoroIODevice::readAll(std::chrono::milliseconds timeout) {
    if (mDevice && mDevice->bytesAvailable() == 0) {
        co_await waitForReadyRead(timeout);
    }
    co_return mDevice ? mDevice->readAll() : QByteArray();
}

Task<QByteArray> QCoroIODevice::read(qint64 maxSize, std::chrono::milliseconds timeout) {
    if (mDevice && mDevice->bytesAvailable() == 0) {
        co_await waitForReadyRead(timeout);
    }
    co_return mDevice ? mDevice->read(maxSize) : QByteArray();
}

Task<QByteArray> QCoroIODevice::readLine(qint64 maxSize, std::chrono::milliseconds timeout) {
    if (mDevice && !mDevice->canReadLine()) {
        co_await waitForReadyRead(timeout);
    }
    co_return mDevice ? mDevice->readLine(maxSize) : QByteArray();
}

// The result is the count that the device accepted, not the count sent on. If write takes 1000
// bytes and the first bytesWritten reports 400, the answer is still 1000. A result of 0 or -1 from
// write skips the wait, which has no time limit.
Task<qint64> QCoroIODevice::write(const QByteArray& buffer) {
    if (!mDevice) {
        co_return -1;
    }
    const qint64 written = mDevice->write(buffer);
    if (written > 0 && mDevice->bytesToWrite() > 0) {
        co_await waitForBytesWritten(std::chrono::milliseconds(-1));
    }
    co_return written;
}

Task<bool> QCoroIODevice::waitForReadyRead(std::chrono::milliseconds timeout) {
    const std::optional<bool> ready = co_await waitForReadyReadImpl(timeout);
    co_return ready.value_or(false);
}

Task<bool> QCoroIODevice::waitForReadyRead(int timeout_msecs) {
    co_return co_await waitForReadyRead(std::chrono::milliseconds(timeout_msecs));
}

Task<std::optional<qint64>> QCoroIODevice::waitForBytesWritten(std::chrono::milliseconds timeout) {
    co_return co_await waitForBytesWrittenImpl(timeout);
}

Task<std::optional<qint64>> QCoroIODevice::waitForBytesWritten(int timeout_msecs) {
    co_return co_await waitForBytesWritten(std::chrono::milliseconds(timeout_msecs));
}

Task<std::optional<bool>> QCoroIODevice::waitForReadyReadImpl(std::chrono::milliseconds timeout) {
    if (!mDevice) {
        co_return false;
    }
    // Buffered data answers at once, because readyRead announces new data and might not come again
    // for bytes already here.
    if (mDevice->bytesAvailable() > 0) {
        co_return true;
    }
    const auto signalled = co_await qCoro(mDevice.data(), &QIODevice::readyRead, timeout);
    co_return signalled.has_value();
}

// Empty means no device or a timeout, 0 means that nothing was pending, and any other value is the
// size reported by the next bytesWritten signal, which can be less than the whole backlog.
Task<std::optional<qint64>> QCoroIODevice::waitForBytesWrittenImpl(std::chrono::milliseconds timeout) {
    if (!mDevice) {
        co_return std::nullopt;
    }
    if (mDevice->bytesToWrite() == 0) {
        co_return 0;
    }
    const auto written = co_await qCoro(mDevice.data(), &QIODevice::bytesWritten, timeout);
    if (!written) {
        co_return std::nullopt;
    }
    co_return *written;
}

// ---- QNetworkReply -------------------------------------------------------------------------------

QCoroNetworkReply::WaitForFinishedOperation::WaitForFinishedOperation(QPointer<QNetworkReply> reply)
    : mReply(std::move(reply)) {}

bool QCoroNetworkReply::WaitForFinishedOperation::await_ready() const noexcept {
    return !mReply || mReply->isFinished();
}

// Needs a live reply, which await_ready ensures by not suspending for a null one.
void QCoroNetworkReply::WaitForFinishedOperation::await_suspend(std::coroutine_handle<> awaiting) {
    QObject::connect(
        mReply, &QNetworkReply::finished, mReply, [awaiting] { resumeLater(awaiting); }, Qt::SingleShotConnection);
}

// Gives null when the reply was deleted before the coroutine resumed, so the caller has to check
// it.
QNetworkReply* QCoroNetworkReply::WaitForFinishedOperation::await_resume() const noexcept { return mReply.data(); }

// True means that the reply has finished, not that the request succeeded, since a failed reply
// finishes too. A device that is no reply, a timeout, or a reply deleted during the wait gives
// false; the local guard detects the last case.
Task<bool> QCoroNetworkReply::waitForFinished(std::chrono::milliseconds timeout) {
    auto* reply = qobject_cast<QNetworkReply*>(mDevice.data());
    if (!reply) {
        co_return false;
    }
    if (reply->isFinished()) {
        co_return true;
    }
    const QPointer<QNetworkReply> guard(reply);
    const auto finished = co_await qCoro(reply, &QNetworkReply::finished, timeout);
    co_return guard&& finished.has_value();
}

Task<std::optional<bool>> QCoroNetworkReply::waitForReadyReadImpl(std::chrono::milliseconds timeout) {
    auto* reply = qobject_cast<QNetworkReply*>(mDevice.data());
    if (!reply) {
        co_return false;
    }
    // This test must come before isFinished: a finished reply can still hold unread body bytes,
    // and the reverse order would report that there is nothing to read.
    if (reply->bytesAvailable() > 0) {
        co_return true;
    }
    if (reply->isFinished()) {
        co_return false; // nothing more will come
    }
    const auto signalled = co_await qCoro(reply, &QIODevice::readyRead, timeout);
    co_return signalled.has_value();
}

// The timeout is ignored, and the empty result is the same one that the QIODevice version gives
// for a timeout, so a caller cannot tell the two apart.
Task<std::optional<qint64>> QCoroNetworkReply::waitForBytesWrittenImpl(std::chrono::milliseconds) {
    co_return std::nullopt; // a reply's upload is not written through the device
}

} // namespace QCoro::detail
