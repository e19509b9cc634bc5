/*
 * Bounds a socket's send buffer and counts its unacknowledged bytes through plain Linux socket
 * calls.
 */
#include "printing/SendQueue.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

namespace kalvory::sendqueue {

void limit(std::intptr_t socket, int bytes) {
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

std::optional<std::int64_t> unacknowledged(std::intptr_t socket, std::int64_t handed) {
    (void)handed; // the queue holds exactly the bytes not acknowledged
    // TIOCOUTQ writes an int, so the count is widened only on return.
    int pending = 0;
    if (socket < 0 || ::ioctl(static_cast<int>(socket), TIOCOUTQ, &pending) != 0) {
        return std::nullopt;
    }
    return pending;
}

} // namespace kalvory::sendqueue
