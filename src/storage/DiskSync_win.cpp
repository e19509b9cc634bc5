// Windows: the C runtime's descriptor stands for a file handle, which FlushFileBuffers takes.
// Kept free of Qt so it can be checked with a plain MinGW compiler on any machine.

#include "storage/DiskSync.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>

namespace kalvory {

bool syncToDisk(int descriptor) {
    if (descriptor < 0) {
        return false;
    }
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
    return handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle) != 0;
}

} // namespace kalvory
