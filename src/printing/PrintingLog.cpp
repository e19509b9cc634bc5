/*
 * Defines lcPrinting, the category used by the printing code's log lines.
 */
#include "printing/PrintingLog.h"

namespace kalvory {
Q_LOGGING_CATEGORY(lcPrinting, "kalvory.printing")
}
