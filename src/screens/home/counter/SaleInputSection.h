#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace kalvory {

class DropdownPopup;
class HomeController;
class ItemDropdownHandle;
class ItemSearchModel;
class Router;
class SaleInputFocus;

// The counter's input row: barcode, item code, the item search dropdown, and the settings and
// clear buttons. It owns one set of focus handles and one dropdown handle, registered with the
// counter for as long as the row exists, so the last row built (a counter stacked over another)
// holds the keyboard.
class SaleInputSection final : public QWidget {
    Q_OBJECT
public:
    SaleInputSection(HomeController& controller, Router& router, QWidget* parent = nullptr);
    ~SaleInputSection() override;

    SaleInputFocus* focusSet() const { return m_focus; }
    ItemDropdownHandle* dropdownHandle() const { return m_dropdown; }
    DropdownPopup* popup() const { return m_popup; }
    ItemSearchModel* searchModel() const { return m_model; }
    QLineEdit* barcodeField() const { return m_barcode; }
    QLineEdit* itemCodeField() const { return m_itemCode; }
    QPushButton* itemDropdownButton() const { return m_dropdownButton; }

    // Opens the search list with the whole catalogue (what a click on the dropdown does).
    void openItemDropdown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshList();
    void showHighlight();
    void reportScroll();

    QPointer<HomeController> m_controller;
    SaleInputFocus* m_focus = nullptr;
    ItemDropdownHandle* m_dropdown = nullptr;
    QLineEdit* m_barcode = nullptr;
    QLineEdit* m_itemCode = nullptr;
    QPushButton* m_dropdownButton = nullptr;
    QToolButton* m_settingsButton = nullptr;
    QToolButton* m_clearButton = nullptr;
    DropdownPopup* m_popup = nullptr;
    ItemSearchModel* m_model = nullptr;
    bool m_listCurrent = false; // the list shows the counter's latest results
};

} // namespace kalvory
