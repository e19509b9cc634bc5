#pragma once

// The settings page's look, shared by its sections: a white rounded card and the spaced, muted
// capital title above it.

#include <QString>

class QFrame;
class QWidget;

namespace kalvory {

class CustomText;

QFrame* settingsCard(QWidget* parent, const QString& name);
CustomText* settingsSectionTitle(const QString& text, int fontPx, QWidget* parent);

} // namespace kalvory
