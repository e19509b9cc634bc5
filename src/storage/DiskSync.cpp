/*
 * Forces an open file's data to disk with fsync, refusing negative descriptors.
 */
#include "storage/DiskSync.h"

#include <unistd.h>

namespace kalvory {

bool syncToDisk(int descriptor) { return descriptor >= 0 && ::fsync(descriptor) == 0; }

} // namespace kalvory
