#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;

namespace kalvory {

class SettingsController;

// The customer display on the settings screen: on or off, and which screen it goes on, offered by
// the names of the screens attached now (a chosen screen that is unplugged stays listed, marked
// so). Changes are stored as they are made.
class CustomerDisplaySection final : public QWidget {
    Q_OBJECT
public:
    CustomerDisplaySection(SettingsController& controller, int fontPx, QWidget* parent = nullptr);

private:
    void fillScreens();
    void store();

    SettingsController& m_controller;
    QCheckBox* m_on = nullptr;
    QComboBox* m_screen = nullptr;
};

} // namespace kalvory
