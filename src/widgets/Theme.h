#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace kalvory::theme {

inline const QColor kAccent{0x4E, 0x1A, 0x2A}; // the dark maroon of buttons and headers
inline const QColor kSuccess{0x2E, 0x7D, 0x32};
inline const QColor kError{0xC6, 0x28, 0x28};
inline const QColor kDarkGrey{0x42, 0x42, 0x42};
inline const QColor kCard{0xFF, 0xFF, 0xFF};
inline const QColor kBackground{0xF4, 0xF1, 0xF2};

// An icon from the installed icon theme, or an empty icon when the theme has none of that name.
QIcon icon(const QString& name);

// The theme icon `name` drawn in one colour (its symbolic form first when the name does not say
// which), so that icons match the accent whatever colours the theme draws them in. Empty when the
// theme has neither. Each name, colour and size is drawn once.
QIcon tintedIcon(const QString& name, const QColor& colour, int size);

// "#rrggbb" or "rgba(r, g, b, a)" for style sheets.
QString css(const QColor& color);

} // namespace kalvory::theme
