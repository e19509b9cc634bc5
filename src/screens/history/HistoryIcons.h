#pragma once

#include <QColor>
#include <QIcon>

namespace kalvory::historyIcon {

// Line icons the icon theme does not have, drawn in code.
QIcon cloudUpload(const QColor& colour, int size);
QIcon payment(const QColor& colour, int size);
QIcon receipt(const QColor& colour, int size);
QIcon cancel(const QColor& colour, int size);
QIcon edit(const QColor& colour, int size);
QIcon print(const QColor& colour, int size);
QIcon refresh(const QColor& colour, int size);
QIcon document(const QColor& colour, int size);
QIcon trash(const QColor& colour, int size);

} // namespace kalvory::historyIcon
