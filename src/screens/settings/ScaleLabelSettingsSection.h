#pragma once

#include "domain/sale/ScaleLabel.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace kalvory {

class SettingsController;

// The weighing-scale label formats on the settings screen: the list, "Add format", "Edit" and
// "Remove", and the form a format is added or edited in, with its digits shown as a pattern.
class ScaleLabelSettingsSection final : public QWidget {
    Q_OBJECT
public:
    ScaleLabelSettingsSection(SettingsController& controller, int fontPx, QWidget* parent = nullptr);

private:
    void showFormats();
    void openForm(std::optional<int> row);
    void closeForm();
    void showPattern();
    sale::ScaleLabelFormat typedFormat() const;
    QCoro::Task<> save();
    QCoro::Task<> removeSelected();

    SettingsController& m_controller;
    QListWidget* m_list = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_remove = nullptr;
    QFrame* m_form = nullptr;
    QLabel* m_formTitle = nullptr;
    QLineEdit* m_prefix = nullptr;
    QSpinBox* m_itemDigits = nullptr;
    QComboBox* m_holds = nullptr;
    QSpinBox* m_valueDigits = nullptr;
    QSpinBox* m_decimals = nullptr;
    QLabel* m_pattern = nullptr;
    QPushButton* m_save = nullptr;
    std::optional<int> m_editing; // the row the form edits; none for a new format
    bool m_saving = false;
};

} // namespace kalvory
