/*
 * Raises the readers' kind mismatch; enclosing record and list reads prepend their key or index as
 * it unwinds.
 */
#include "domain/json/RecordJson.h"

namespace kalvory::json {

void throwKindError(const char* expected) { throw JsonKindError(expected); }

} // namespace kalvory::json
