#pragma once

// Puts on the disk what the system still holds in memory of a file being written, so that a later
// close, rename or power cut finds it there: fsync (DiskSync.cpp) or, on Windows, FlushFileBuffers
// on the descriptor's handle (DiskSync_win.cpp). Plain C++ so that the Windows implementation can
// be checked with a MinGW compiler on any machine. It can take seconds on a large file: call it off
// the window thread.

namespace kalvory {

// `descriptor` is the C runtime's descriptor of a file open for writing (QFileDevice::handle()).
// False when it is not one, or the system refuses.
bool syncToDisk(int descriptor);

} // namespace kalvory
