#pragma once

#include <QWidget>

class QLabel;

namespace kalvory {

class ServiceRegistry;
class SettingsController;

// The settings screen: the remembered printer with its "Disconnect" button, and the database
// location with "Test Connection", "Save", the reset button and the status line.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(ServiceRegistry& registry, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void redraw();

    SettingsController* m_controller = nullptr;
    QLabel* m_printerName = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_pathField = nullptr;
};

} // namespace kalvory
