// Windows: the connection's TCP statistics (SIO_TCP_INFO, Windows 10 1703 and later) count the
// bytes sent and those still in flight; what was handed to the system and not yet acknowledged is
// the rest. Kept free of Qt so it can be checked with a plain MinGW compiler on any machine.

#ifndef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000003 // Windows 10 1703: TCP_INFO_v0
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "printing/SendQueue.h"

#include <winsock2.h>

#include <mstcpip.h>

#include <algorithm>

#ifndef SIO_TCP_INFO
#define SIO_TCP_INFO _WSAIORW(IOC_VENDOR, 39)
#endif

namespace kalvory::sendqueue {

void limit(std::intptr_t socket, int bytes) {
    ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes),
                 sizeof bytes);
}

std::optional<std::int64_t> unacknowledged(std::intptr_t socket, std::int64_t handed) {
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD returned = 0;
    if (::WSAIoctl(static_cast<SOCKET>(socket), SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &returned,
                   nullptr, nullptr) != 0 ||
        returned < sizeof info || info.BytesInFlight > info.BytesOut) {
        return std::nullopt;
    }
    // Bytes sent again after a loss count twice in BytesOut: that can only make the answer smaller
    // than the truth, never keep a receipt the printer has taken from counting as taken.
    const auto acknowledged = static_cast<std::int64_t>(
        std::min<ULONG64>(info.BytesOut - info.BytesInFlight, static_cast<ULONG64>(std::max<std::int64_t>(handed, 0))));
    return std::max<std::int64_t>(handed, 0) - acknowledged;
}

} // namespace kalvory::sendqueue
