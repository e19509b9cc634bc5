#pragma once

#include <QPointer>
#include <QWidget>

class QAction;
class QPushButton;

namespace kalvory {

class HomeController;

// The counter's two held-bill controls: "Hold" (F8) parks the bill on the counter, "Held" (F9)
// lists the held bills to resume one. The keys are actions of the counter's screen (`shortcutHost`),
// named as the buttons, so they work wherever the keyboard is on the counter and a list of the
// screen's shortcuts can show them.
class HeldBillsBar final : public QWidget {
    Q_OBJECT
public:
    HeldBillsBar(HomeController& controller, QWidget& shortcutHost, QWidget* parent = nullptr);

    QAction* holdAction() const { return m_holdAction; }
    QAction* heldAction() const { return m_heldAction; }
    QPushButton* holdButton() const { return m_hold; }
    QPushButton* heldButton() const { return m_held; }

private:
    void showCount(int count);

    QPointer<HomeController> m_controller;
    QAction* m_holdAction = nullptr;
    QAction* m_heldAction = nullptr;
    QPushButton* m_hold = nullptr;
    QPushButton* m_held = nullptr;
};

} // namespace kalvory
