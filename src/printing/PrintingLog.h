#pragma once

// The printing code logs under the application's "kalvory.printing" category, defined once with the
// others in the framework.
#include "framework/Logging.h"
