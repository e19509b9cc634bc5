/*
 * Draws the cart as a header row above a scrolling list of editable rows, or a centred message
 * when no rows are to be shown. Signals from the controller set a pending flag and queue a single
 * refresh, which matches rows to cart lines, picks rows or message, realigns the header and then
 * announces the result. Rows are matched by line id and reused, so text being typed outlives
 * changes to other lines. The header sits outside the scroll area, so it is moved by hand on each
 * horizontal scroll and resize. The header, the minimum width and the rows all depend on the same
 * batch column choice, fixed at construction.
 */
#include "screens/home/cart/SaleItemsTable.h"

#include "domain/records/CartProduct.h"
#include "screens/common/BusyCircle.h"
#include "screens/home/counter/HomeController.h"
#include "screens/home/cart/SaleItemColumns.h"
#include "screens/home/cart/SaleItemRow.h"
#include "widgets/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kalvory {

using namespace itemstable;

namespace {

// The order of the arg calls matters, because each one fills the lowest placeholders still left:
// the first takes %1 to %4, the font size takes %5, and the last two colours take %6 and %7.
// @errorTint is no arg placeholder, so it is still in the text when the constructor passes it to
// theme::sheet.
QString tableStyle() {
    const QString accent = theme::css(theme::kAccent);
    const QString line = theme::css(kLine);
    return QStringLiteral(R"(
#saleItemsTable, #rowsHost, #rowsBox, #rowsArea, #rowsViewport { background: white; border: none; }
#tableHeaderStrip, #tableHeader { background: %3; }
#tableHeaderStrip { border-bottom: 1px solid %2; }
QLabel[headerTitle="true"] { color: %1; font-weight: bold; font-size: 12px; }
#saleItemRow { background: white; border: none; border-bottom: 1px solid %2; }
#saleItemRow QLabel { font-size: %5px; color: black; }
#saleItemRow QLineEdit { border: 1px solid %2; border-radius: 6px; padding: 0 8px; background: white;
                         font-size: %5px; color: black; selection-background-color: %1; }
#saleItemRow QLineEdit:focus { border: 1px solid %1; }
#saleItemRow QLabel[valueCell="true"] { border: 1px solid %2; border-radius: 6px; padding: 0 8px; background: %4; }
#saleItemRow QLabel[strong="true"] { font-weight: bold; }
#batchBox { border: 1px solid %2; border-radius: 6px; background: white; color: %1; font-size: 10px;
            font-weight: bold; padding: 0 2px; }
#batchBox[hasBatch="true"] { background: %3; border-color: %3; }
#batchBox[hasBatch="false"] { font-size: 16px; font-weight: normal; }
#deleteButton { border: none; border-radius: 19px; background: transparent; color: %7; font-size: 18px; }
#deleteButton:hover, #deleteButton:focus { background: @errorTint; }
#batchBox:focus { border-color: %1; }
QLabel[stateTitle="true"] { color: black; font-size: 17px; font-weight: bold; }
QLabel[stateText="true"] { color: %6; font-size: 14px; }
)")
        .arg(accent, line, theme::css(kHeaderFill), theme::css(kReadOnlyFill))
        .arg(kFontPx)
        .arg(theme::css(theme::kDarkGrey), theme::css(theme::kError));
}

// The title row: each title in its column's width, aligned as the column.
QWidget* makeHeader(bool showBatchColumn, QWidget* parent) {
    // The strip gets no layout for this widget, so its position and width come only from
    // placeHeader.
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("tableHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setFixedHeight(kHeaderHeight);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const ColumnSpec& spec : columns(showBatchColumn)) {
        auto* title = new QLabel(spec.title, header);
        title->setProperty("headerTitle", true);
        title->setAccessibleName(accessibleTitle(spec));
        title->setAlignment(spec.alignment);
        // Left titles start where the texts below them do; the others keep close to their edge.
        const bool leftTitle = spec.column == Column::Number || spec.column == Column::Item;
        title->setContentsMargins(leftTitle ? kCellPadding : 3, 0, 3, 0);
        title->setWordWrap(true); // a long title takes a second line rather than being cut
        // Only the Item column may grow; the others are fixed. If the columns add up to 1112 and
        // the header is 1300 wide, Item takes the extra 188.
        if (spec.column == Column::Item) {
            title->setMinimumWidth(spec.width);
            title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            layout->addWidget(title, 1);
        } else {
            title->setFixedWidth(spec.width);
            layout->addWidget(title);
        }
    }
    return header;
}

// Why the table has no rows: an icon, a title and a line of help, in the middle.
QWidget* makeState(const QString& name, const QString& iconName, const QColor& iconColour, const QString& title,
                   const QString& text, QWidget* parent) {
    // Child object names are built from the page name, so "emptyState" gives "emptyStateIcon",
    // "emptyStateTitle" and "emptyStateText". The stretches above and below centre the content
    // vertically; placeHeader later replaces the layout's margins to centre it sideways.
    auto* page = new QWidget(parent);
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(8);
    layout->addStretch();
    auto* icon = new QLabel(page);
    icon->setObjectName(name + QStringLiteral("Icon"));
    icon->setPixmap(theme::tintedIcon(iconName, iconColour, 56).pixmap(56, 56));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* titleLabel = new QLabel(title, page);
    titleLabel->setObjectName(name + QStringLiteral("Title"));
    titleLabel->setProperty("stateTitle", true);
    titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleLabel);
    auto* textLabel = new QLabel(text, page);
    textLabel->setObjectName(name + QStringLiteral("Text"));
    textLabel->setProperty("stateText", true);
    textLabel->setAlignment(Qt::AlignCenter);
    textLabel->setWordWrap(true);
    layout->addWidget(textLabel);
    layout->addStretch();
    return page;
}

} // namespace

// Item counts with its minimum width here, so the sum is the narrowest the table can be drawn
// without squeezing a column. The constructor uses it as the minimum width of the rows host.
int SaleItemsTable::tableWidth(bool showBatchColumn) {
    int sum = 0;
    for (const ColumnSpec& spec : columns(showBatchColumn)) {
        sum += spec.width;
    }
    return sum;
}

// Builds the header strip, the scroll area and the message pages, then connects to the controller
// and fills the table. The refresh has to come last, since it uses the widgets created before it.
SaleItemsTable::SaleItemsTable(HomeController& controller, bool showBatchColumn, QWidget* parent)
    : QWidget(parent), m_controller(&controller), m_showBatchColumn(showBatchColumn) {
    setObjectName(QStringLiteral("saleItemsTable"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(theme::sheet(tableStyle()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header scrolls sideways with the rows but stays put when they scroll down.
    m_headerStrip = new QWidget(this);
    m_headerStrip->setObjectName(QStringLiteral("tableHeaderStrip"));
    m_headerStrip->setAttribute(Qt::WA_StyledBackground);
    m_headerStrip->setFixedHeight(kHeaderHeight);
    m_headerStrip->installEventFilter(this);
    m_header = makeHeader(showBatchColumn, m_headerStrip);
    layout->addWidget(m_headerStrip);

    // Rows and the reasons for having none share one area, drawn at the table's width, so the
    // header can always be scrolled to its end.
    m_rowsArea = new QScrollArea(this);
    m_rowsArea->setObjectName(QStringLiteral("rowsArea"));
    m_rowsArea->setFrameShape(QFrame::NoFrame);
    m_rowsArea->setFocusPolicy(Qt::NoFocus); // not a stop of its own: the rows' fields are
    // The host follows the viewport's width but stops at its minimum. With a table of 1112 and a
    // viewport of 900, the horizontal bar runs from 0 to 212.
    m_rowsArea->setWidgetResizable(true);
    m_rowsArea->viewport()->setObjectName(QStringLiteral("rowsViewport"));
    // Created without a parent; setWidget below hands its ownership to the scroll area.
    m_rowsHost = new QWidget;
    m_rowsHost->setObjectName(QStringLiteral("rowsHost"));
    m_rowsHost->setAttribute(Qt::WA_StyledBackground);
    m_rowsHost->setMinimumWidth(tableWidth(showBatchColumn));
    auto* hostLayout = new QVBoxLayout(m_rowsHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->setSpacing(0);
    m_rowsBox = new QWidget(m_rowsHost);
    m_rowsBox->setObjectName(QStringLiteral("rowsBox"));
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // This stretch stays the last item of the layout and pushes the rows to the top. Rows are
    // inserted at indexes in front of it.
    m_rowsLayout->addStretch(1);
    hostLayout->addWidget(m_rowsBox, 1);
    m_body = new QStackedWidget(m_rowsHost);
    m_body->setObjectName(QStringLiteral("tableBody"));
    hostLayout->addWidget(m_body, 1);
    m_rowsArea->setWidget(m_rowsHost);
    m_rowsHost->installEventFilter(this);
    connect(m_rowsArea->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeHeader(); });
    layout->addWidget(m_rowsArea, 1);

    m_notSynced = makeState(QStringLiteral("notSyncedState"), QStringLiteral("dialog-warning-symbolic"),
                            theme::kWarning, QStringLiteral("All offline data are not synced"),
                            QStringLiteral("Please sync offline data from offline syncing"), m_body);
    m_body->addWidget(m_notSynced);
    m_empty = makeState(QStringLiteral("emptyState"), QStringLiteral("accessories-text-editor-symbolic"),
                        theme::kAccent, QStringLiteral("No items added yet"),
                        QStringLiteral("Scan a barcode or enter item code to add products"), m_body);
    m_body->addWidget(m_empty);
    m_loading = new QWidget(m_body);
    m_loading->setObjectName(QStringLiteral("loadingState"));
    m_loading->setAccessibleName(QStringLiteral("Loading"));
    auto* loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new BusyCircle(40, theme::kAccent, m_loading), 0, Qt::AlignCenter);
    m_body->addWidget(m_loading);

    connect(&controller, &HomeController::cartChanged, this, &SaleItemsTable::scheduleRefresh);
    connect(&controller, &HomeController::offlineDataAvailableChanged, this, &SaleItemsTable::scheduleRefresh);
    connect(&controller, &HomeController::isLoadingProductsChanged, this, &SaleItemsTable::scheduleRefresh);
    // Called directly, so the table is right before the event loop runs. No outside listener can
    // be connected to rowsChanged yet, so the owner has to read tabStops itself the first time.
    refresh();
}

// Several changes in one go (an add followed by its quantity) reach the rows as one: a line added
// with quantity 5 first shows "5.00", as any new line does.
void SaleItemsTable::scheduleRefresh() {
    if (m_refreshPending) {
        return;
    }
    // The flag stays set until the queued call runs, so cart, offline and loading signals arriving
    // in the same turn lead to one refresh.
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &SaleItemsTable::refresh, Qt::QueuedConnection);
}

void SaleItemsTable::refresh() {
    // Cleared before any work, so a change signalled during the refresh queues another one instead
    // of being lost.
    m_refreshPending = false;
    if (!m_controller) {
        return;
    }
    // Rows are synced even when a message will cover them. If offline data becomes unavailable
    // with three lines in the cart, the three rows are only hidden and keep their fields.
    syncRows();
    QWidget* state = nullptr; // none: the rows
    // The order of the tests sets the priority: missing offline data hides even a filled cart, a
    // filled cart shows its rows even while products load, and only an empty cart shows the empty
    // or the loading page.
    if (!m_controller->offlineDataAvailable()) {
        state = m_notSynced;
    } else if (!m_controller->cartItems().empty()) {
        state = nullptr;
    } else if (!m_controller->isLoadingProducts()) {
        state = m_empty;
    } else {
        state = m_loading;
    }
    if (state && m_body->currentWidget() != state) {
        m_body->setCurrentWidget(state);
    }
    // Both widgets share the host's layout with equal stretch, so exactly one is visible at a time
    // and takes the whole area.
    m_rowsBox->setVisible(!state);
    m_body->setVisible(state != nullptr);
    placeHeader();
    // Sent after every completed refresh, also when only values changed, so listeners must accept
    // it with the rows as they were.
    Q_EMIT rowsChanged();
}

// Follows m_rows, which is in cart order. Only the focus policy is tested, so a disabled or hidden
// control with tab focus is listed too.
QList<QWidget*> SaleItemsTable::tabStops() const {
    QList<QWidget*> stops;
    for (SaleItemRow* row : m_rows) {
        // A row's controls are made column by column: their order is the table's.
        for (QWidget* control : row->findChildren<QWidget*>()) {
            if (control->focusPolicy() & Qt::TabFocus) {
                stops.append(control);
            }
        }
    }
    return stops;
}

// Taking each matched row out of m_rowsById leaves there just the rows whose line is gone. With
// rows A, B, C and a cart of A, C, the rows A and C are reused and B remains to be deleted.
void SaleItemsTable::syncRows() {
    const std::vector<CartProduct>& cart = m_controller->cartItems();
    std::vector<SaleItemRow*> ordered;
    ordered.reserve(cart.size());
    QHash<QString, SaleItemRow*> kept;
    kept.reserve(qsizetype(cart.size()));
    for (std::size_t i = 0; i < cart.size(); ++i) {
        const CartProduct& line = cart[i];
        // A second line with id "x" is keyed "x#2" and a third "x#3". The suffix lives only in
        // this table's keys.
        QString key = QString::fromStdString(line.cartLineId);
        // Line ids are unique; should two lines ever share one, each still gets its own row.
        for (int n = 2; kept.contains(key); ++n) {
            key = QString::fromStdString(line.cartLineId) + QLatin1Char('#') + QString::number(n);
        }
        SaleItemRow* row = m_rowsById.take(key);
        if (row) {
            row->setLine(line, int(i));
        } else {
            row = new SaleItemRow(*m_controller, line, int(i), m_showBatchColumn, m_rowsBox);
        }
        kept.insert(key, row);
        ordered.push_back(row);
    }
    // Rows whose line left the cart go with their fields. Later: the delete button that removed
    // the line may still be inside its click.
    for (SaleItemRow* gone : std::as_const(m_rowsById)) {
        m_rowsLayout->removeWidget(gone);
        // The row stays a child of the rows box until its deferred deletion, so it must be hidden
        // to leave the screen now.
        gone->hide();
        gone->deleteLater();
    }
    m_rowsById = std::move(kept);
    // Compares row pointers, so a change of values alone leaves the layout untouched. A removed
    // row always makes the lists differ, so m_rows is replaced and keeps no pointer to a row
    // awaiting deletion.
    if (ordered != m_rows) {
        // All rows come out before any goes back, so index i counts only rows already placed and
        // the stretch stays last. For a new row the removal does nothing.
        for (SaleItemRow* row : ordered) {
            m_rowsLayout->removeWidget(row);
        }
        for (std::size_t i = 0; i < ordered.size(); ++i) {
            m_rowsLayout->insertWidget(int(i), ordered[i]);
        }
        m_rows = std::move(ordered);
    }
}

// With a host of 1112, a viewport of 900 and a scroll of 100, the header starts at -100 and 112
// are hidden on the right. Margins of 100 and 112 then leave the message exactly the visible 900.
void SaleItemsTable::placeHeader() {
    const int scrolled = m_rowsArea->horizontalScrollBar()->value();
    m_header->setGeometry(-scrolled, 0, m_rowsHost->width(), kHeaderHeight);
    // The reason for having no rows stays in the middle of what is visible, not of the whole
    // table, which is wider than a small window.
    const int hiddenRight = std::max(0, m_rowsHost->width() - scrolled - m_rowsArea->viewport()->width());
    for (QWidget* page : {m_notSynced, m_empty, m_loading}) {
        // The pages are still null if the host is resized before the constructor has made them.
        if (page) {
            page->layout()->setContentsMargins(scrolled, 0, hiddenRight, 0);
        }
    }
}

bool SaleItemsTable::eventFilter(QObject* watched, QEvent* event) {
    // The host can change width without the table doing so, for instance when a vertical scroll
    // bar appears. In a narrow window the host stays at its minimum and only the strip reports the
    // change, so both are watched. The event itself is passed on.
    if ((watched == m_rowsHost || watched == m_headerStrip) && event->type() == QEvent::Resize) {
        placeHeader();
    }
    return QWidget::eventFilter(watched, event);
}

void SaleItemsTable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeHeader();
}

} // namespace kalvory
