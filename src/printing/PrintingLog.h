#pragma once

#include <QLoggingCategory>

namespace kalvory {
Q_DECLARE_LOGGING_CATEGORY(lcPrinting)
}
