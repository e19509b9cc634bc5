#pragma once

#include <QWidget>

#include <cstdint>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class QFormLayout;
class QGroupBox;

namespace kalvory {

class DayCloseController;
class ServiceRegistry;

// The day's close: on the left what the cashier does (open a shift, move cash, count and close,
// print), on the right the report as it stands. Keyboard only: Tab walks the fields and buttons,
// Enter in a field presses its button, Ctrl+P prints, Escape goes back to the counter.
class DayCloseView final : public QWidget {
    Q_OBJECT
public:
    explicit DayCloseView(ServiceRegistry& registry, QWidget* parent = nullptr);

    QTableWidget* reportTable() const { return m_table; }

private:
    void redraw();
    void rebuildCounted();

    DayCloseController* m_controller = nullptr;
    QLabel* m_status = nullptr;
    QGroupBox* m_openBox = nullptr;
    QGroupBox* m_cashBox = nullptr;
    QGroupBox* m_closeBox = nullptr;
    QLineEdit* m_openingCash = nullptr;
    QLineEdit* m_moveAmount = nullptr;
    QLineEdit* m_moveReason = nullptr;
    QFormLayout* m_countedForm = nullptr;
    std::vector<std::pair<std::int64_t, QLineEdit*>> m_counted;
    QPushButton* m_closeButton = nullptr;
    QTableWidget* m_table = nullptr;
    int m_fontPx = 14;
};

} // namespace kalvory
