#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace kalvory {

class CustomText;
class ServerAddressController;

// The "Server" field with its "Test" and "Save" buttons and a status line. On the sign-in screen it
// sits collapsed under the form behind a "Server" toggle showing the address in use, and opens by
// itself when no address is known yet or when the address needs attention; on the settings screen
// it is always open.
class ServerAddressSection final : public QWidget {
    Q_OBJECT
public:
    ServerAddressSection(ServerAddressController& controller, int fontPx, bool collapsible, QWidget* parent = nullptr);

    bool isExpanded() const;
    void setExpanded(bool expanded);
    QLineEdit* field() const { return m_field; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showStatus();
    void showToggle();

    ServerAddressController& m_controller;
    QToolButton* m_toggle = nullptr;
    QWidget* m_panel = nullptr;
    QLineEdit* m_field = nullptr;
    CustomText* m_status = nullptr;
    bool m_askOnShow = false; // no address yet: the field takes the keyboard when first shown
};

} // namespace kalvory
