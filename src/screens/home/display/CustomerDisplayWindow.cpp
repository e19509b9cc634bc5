/*
 * Builds the customer's window once and afterwards rewrites its texts, table and QR code from what
 * the controller holds. A contentChanged signal leads to redraw, which pulls the values; while the
 * window is hidden redraw only sets m_stale, and the next showEvent does the pull. Apart from the
 * widgets that flag is the one piece of state kept here, and the controller, held by reference,
 * must outlive the window.
 */
#include "screens/home/display/CustomerDisplayWindow.h"

#include "screens/home/display/CustomerDisplayController.h"
#include "widgets/Theme.h"
#include "widgets/UpiQrCode.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kalvory {

namespace {

// The parent owns the label; the object name lets it be looked up among the window's children.
QLabel* label(const QString& name, const QString& style, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setStyleSheet(style);
    return l;
}

// The flags leave out selectable and editable, so a touch on the customer's screen changes nothing
// in the table. The caller hands the item to setItem, which makes the table its owner.
QTableWidgetItem* cell(const QString& text, Qt::Alignment alignment) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

} // namespace

// Qt::Window keeps this a window of its own even when a parent is given; the parent then only
// decides how long it lives.
CustomerDisplayWindow::CustomerDisplayWindow(CustomerDisplayController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), m_controller(controller) {
    setObjectName(QStringLiteral("customerDisplay"));
    setWindowTitle(QStringLiteral("KALVORY - Customer display"));
    setAccessibleName(QStringLiteral("Customer display"));
    // The cashier types on; the customer's screen never takes the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    // The background goes in through the palette because a style sheet without a selector would
    // reach the child widgets too.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme::kBackground);
    setPalette(palette);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_shop =
        label(QStringLiteral("customerDisplayShop"),
              QStringLiteral("background: %1; color: white; font-size: 26px; font-weight: 700; padding: 12px 24px;")
                  .arg(theme::css(theme::kAccent)),
              this);
    outer->addWidget(m_shop);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(24, 16, 24, 16);
    body->setSpacing(24);
    outer->addLayout(body, 1);

    auto* bill = new QVBoxLayout;
    bill->setSpacing(10);
    m_lines = new QTableWidget(0, 3, this);
    m_lines->setObjectName(QStringLiteral("customerDisplayLines"));
    m_lines->setAccessibleName(QStringLiteral("Items"));
    m_lines->setHorizontalHeaderLabels({QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Amount")});
    // The name column takes whatever width the other two leave, and those are as wide as their
    // contents, so a long name cannot push the amount out of view.
    m_lines->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_lines->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_lines->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_lines->verticalHeader()->hide();
    m_lines->setFocusPolicy(Qt::NoFocus);
    m_lines->setSelectionMode(QAbstractItemView::NoSelection);
    m_lines->setShowGrid(false);
    m_lines->setStyleSheet(theme::sheet(QStringLiteral(
        "QTableWidget { background: white; border: 1px solid @border; border-radius: 10px; font-size: 20px; }"
        "QHeaderView::section { background: white; border: none; border-bottom: 1px solid @border;"
        " font-size: 15px; font-weight: 700; padding: 6px; color: @mutedText; }")));
    bill->addWidget(m_lines, 1);

    auto* totalRow = new QHBoxLayout;
    const QString big = QStringLiteral("color: %1; font-size: 34px; font-weight: 800;").arg(theme::css(theme::kAccent));
    QLabel* totalCaption = label(QStringLiteral("customerDisplayTotalCaption"), big, this);
    totalCaption->setText(QStringLiteral("TOTAL"));
    totalRow->addWidget(totalCaption);
    totalRow->addStretch(1);
    m_total = label(QStringLiteral("customerDisplayTotal"), big, this);
    totalRow->addWidget(m_total);
    bill->addLayout(totalRow);

    auto* tenderRow = new QHBoxLayout;
    const QString medium =
        QStringLiteral("color: %1; font-size: 22px; font-weight: 600;").arg(theme::css(theme::kText));
    m_paid = label(QStringLiteral("customerDisplayPaid"), medium, this);
    m_change = label(QStringLiteral("customerDisplayChange"), medium, this);
    tenderRow->addWidget(m_paid);
    tenderRow->addStretch(1);
    tenderRow->addWidget(m_change);
    bill->addLayout(tenderRow);
    body->addLayout(bill, 3);

    m_upi = new UpiQrCode(this, 20);
    m_upi->setObjectName(QStringLiteral("customerDisplayUpi"));
    // The widths are shared about 3 to 2 while the code is shown. A hidden widget takes no room in
    // a layout, so without a code the bill gets the whole width.
    body->addWidget(m_upi, 2);

    connect(&m_controller, &CustomerDisplayController::contentChanged, this, &CustomerDisplayWindow::redraw);
    // The window is not visible yet, so this call only sets m_stale; without it the first show
    // would find nothing to draw and stay blank until the next change.
    redraw();
}

// Qt has already marked the window visible when this event arrives, so redraw gets past its own
// check. If nothing changed while it was hidden, the table is left as it was.
void CustomerDisplayWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_stale) {
        redraw();
    }
}

void CustomerDisplayWindow::redraw() {
    // Most counters have no second screen: a hidden window does not follow every keystroke.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    m_shop->setText(m_controller.shopName().isEmpty() ? QStringLiteral("KALVORY") : m_controller.shopName());
    const auto& lines = m_controller.lines();
    // A smaller count removes the surplus rows with their items, and setItem deletes the item it
    // replaces, so no old line stays below the new ones.
    m_lines->setRowCount(int(lines.size()));
    for (int row = 0; row < int(lines.size()); ++row) {
        const auto& line = lines[row];
        m_lines->setItem(row, 0, cell(line.name, Qt::AlignLeft));
        m_lines->setItem(row, 1, cell(line.quantity, Qt::AlignRight));
        m_lines->setItem(row, 2, cell(line.amount, Qt::AlignRight));
    }
    if (!lines.isEmpty()) {
        m_lines->scrollToBottom(); // the line just added
    }
    m_total->setText(m_controller.total());
    // The word TOTAL stands in a label of its own, so the amount's accessible name has to say what
    // the amount is.
    m_total->setAccessibleName(QStringLiteral("Total ") + m_controller.total());
    const auto tender = m_controller.tender();
    m_paid->setVisible(tender.has_value());
    m_change->setVisible(tender.has_value());
    if (tender) {
        m_paid->setText(QStringLiteral("Paid ") + tender->paid);
        // The sign picks the wording and is taken off before formatting. On a bill of 450, 500
        // paid gives 50 and "Change ₹50.00"; 400 paid gives -50 and "To pay ₹50.00". An exact
        // payment counts as change of zero.
        m_change->setText(tender->change >= 0
                              ? QStringLiteral("Change ") + CustomerDisplayController::rupees(tender->change)
                              : QStringLiteral("To pay ") + CustomerDisplayController::rupees(-tender->change));
        m_paid->setAccessibleName(m_paid->text());
        m_change->setAccessibleName(m_change->text());
    }
    if (const auto& upi = m_controller.upi()) {
        m_upi->setRequest(QString::fromStdString(upi->payload), upi->payee, upi->amount);
    } else {
        m_upi->clear();
    }
    // The symbol decides, not the request: a request for which the widget holds no symbol leaves
    // no empty box on the screen.
    m_upi->setVisible(!m_upi->symbol().isNull());
}

} // namespace kalvory
