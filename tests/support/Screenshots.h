#pragma once

#include <QApplication>
#include <QDir>
#include <QString>
#include <QWidget>

namespace kalvory::testing {

// Saves what `widget` shows as <name>.png in the folder that KALVORY_SCREENSHOTS names, for looking
// at a screen; does nothing without that variable. True when a file was written.
inline bool saveScreenshot(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("KALVORY_SCREENSHOTS");
    if (folder.isEmpty()) {
        return false;
    }
    QDir().mkpath(folder);
    QApplication::processEvents();
    return widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace kalvory::testing
