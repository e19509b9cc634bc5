#pragma once

// What the system holds of the bytes sent on a TCP connection: a printer that stopped reading
// leaves the receipt there, where Qt's own buffer no longer shows it. Linux tells through the
// socket's output queue (SendQueue.cpp), Windows 10 from 1703 on through its TCP statistics
// (SendQueue_win.cpp). Plain C++ on the descriptors Qt hands out, so that the Windows
// implementation can be checked with a MinGW compiler on any machine.

#include <cstdint>
#include <optional>

namespace kalvory::sendqueue {

// Keeps the system's send buffer for the socket at `bytes`, so that little of a receipt can wait
// in it unseen where the system cannot say what the peer acknowledged. Set on the descriptor:
// Qt's SendBufferSizeSocketOption does nothing on Windows.
void limit(std::intptr_t socket, int bytes);

// Of the `handed` bytes the system has taken for the socket, how many the peer has not
// acknowledged yet; nothing where the system cannot tell (Windows before 10 1703, Wine).
std::optional<std::int64_t> unacknowledged(std::intptr_t socket, std::int64_t handed);

} // namespace kalvory::sendqueue
