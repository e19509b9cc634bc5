#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace kalvory {

class HomeController;
class SaleItemRow;

// The middle of the sale counter: one editable row per cart line under a fixed header, or the
// reason there are none (master data not synced, nothing added yet, catalogue still loading).
class SaleItemsTable final : public QWidget {
    Q_OBJECT
public:
    SaleItemsTable(HomeController& controller, bool showBatchColumn, QWidget* parent = nullptr);
    // The table's drawn width: the sum of the column widths (1112 / 1180); wider when there is room.
    static int tableWidth(bool showBatchColumn);
    // The controls of the rows a cashier tabs through, row by row, in column order.
    QList<QWidget*> tabStops() const;

Q_SIGNALS:
    // Rows were added, removed or moved: the tab order of the screen follows them.
    void rowsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    void syncRows();
    void placeHeader();

    QPointer<HomeController> m_controller; // may go with its route before this table
    const bool m_showBatchColumn;
    bool m_refreshPending = false;
    QWidget* m_headerStrip = nullptr;
    QWidget* m_header = nullptr;
    QStackedWidget* m_body = nullptr; // why there are no rows
    QWidget* m_notSynced = nullptr;
    QScrollArea* m_rowsArea = nullptr;
    QWidget* m_rowsHost = nullptr; // the table's width: the rows or the state below the header
    QWidget* m_rowsBox = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_loading = nullptr;
    std::vector<SaleItemRow*> m_rows;        // in cart order
    QHash<QString, SaleItemRow*> m_rowsById; // by cartLineId
};

} // namespace kalvory
