/*
 * Implements a searchable popup list whose cost does not grow with the number of rows. The popup
 * owns a search field, a settle timer, a row delegate and a list view; the delegate holds the row
 * height and the highlight, and the view reads the height from it for all its geometry. Edits
 * restart the timer, whose timeout reports the text, while clicks are passed on as row numbers.
 * openBelow() sizes and places the popup before showing it, and model changes while it is visible
 * fit it again. The show and hide events are turned into paired opened() and closed() signals.
 */
#include "widgets/DropdownPopup.h"

#include "widgets/Theme.h"

#include <QAbstractItemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace kalvory {

// Draws every row at one fixed height, one line cut short with an ellipsis, and tints the
// highlighted row; the view's own selection is not drawn, the highlight is the owner's.
class DropdownRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The one copy of the row height, read by the view as well. It must stay at least 1, since the
    // view and popupHeight() divide by it.
    int rowHeight = DropdownPopup::kDefaultRowHeight;
    // -1 equals no row number, so nothing is tinted.
    int highlighted = -1;
    QColor tint = [] {
        QColor c = theme::kAccent;
        c.setAlphaF(0.12f);
        return c;
    }();

    // As narrow as possible: the list then makes every row exactly as wide as itself, and the
    // text is cut short with an ellipsis instead of running out of sight.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, rowHeight}; }

    // The background is filled first over the full row, then the base class draws the text on top.
    // The highlight wins over hovering, which gets half the tint's opacity: 0.06 for the default
    // 0.12.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.row() == highlighted) {
            painter->fillRect(option.rect, tint);
        } else if (option.state.testFlag(QStyle::State_MouseOver)) {
            QColor hover = tint;
            hover.setAlphaF(tint.alphaF() / 2);
            painter->fillRect(option.rect, hover);
        }
        QStyleOptionViewItem opt = option;
        // Without clearing these flags the style would add its own selection, focus or hover look
        // over the tint.
        opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
        // Inset only in the copy and after the fill, so the text gets 12 pixels of room at both
        // sides while the tint reaches the edges.
        opt.rect.adjust(12, 0, -12, 0);
        opt.textElideMode = Qt::ElideRight;
        opt.features &= ~QStyleOptionViewItem::WrapText;
        opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        QStyledItemDelegate::paint(painter, opt, index);
    }
};

namespace {

// A list whose rows all have the delegate's height: where a row is, and which row is at a point,
// is arithmetic, so nothing is laid out per row. (QListView walks every row on each layout even
// with uniform item sizes, which makes opening a list of the whole catalogue cost per product.)
class UniformRowListView final : public QListView {
public:
    UniformRowListView(DropdownRowDelegate& rows, QWidget* parent) : QListView(parent), m_rows(rows) {}

    // Turns a row into viewport coordinates: with rows of 44 and a scroll offset of 100, row 5
    // starts at 220 - 100 = 120. An index from another parent or column gives an empty rectangle.
    QRect visualRect(const QModelIndex& index) const override {
        if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn()) {
            return {};
        }
        return {0, index.row() * rowHeight() - verticalOffset(), viewport()->width(), rowHeight()};
    }

    // The inverse of visualRect(): y = 130 at offset 100 is 230 / 44, row 5. A point below the
    // last row gives an invalid index.
    QModelIndex indexAt(const QPoint& point) const override {
        if (!model() || point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width()) {
            return {};
        }
        const int row = (point.y() + verticalOffset()) / rowHeight();
        return row < rowCount() ? model()->index(row, modelColumn(), rootIndex()) : QModelIndex();
    }

    // Works in content pixels, the same unit as the scroll bar's value. For rows of 44 in a
    // viewport of 200 scrolled to 0, row 10 ends at 484, so EnsureVisible scrolls to 284. A row
    // already in full view causes no movement, and the bar itself limits values beyond its range.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
        if (!index.isValid()) {
            return;
        }
        const int top = index.row() * rowHeight();
        const int visible = viewport()->height();
        QScrollBar* bar = verticalScrollBar();
        if (hint == PositionAtTop || (hint == EnsureVisible && top < bar->value())) {
            bar->setValue(top);
        } else if (hint == PositionAtBottom || (hint == EnsureVisible && top + rowHeight() > bar->value() + visible)) {
            bar->setValue(top + rowHeight() - visible);
        } else if (hint == PositionAtCenter) {
            bar->setValue(top - (visible - rowHeight()) / 2);
        }
    }

    // Goes past QListView to its base on purpose, which skips the walk over the rows but still
    // leads to updateGeometries().
    void doItemsLayout() override { QAbstractItemView::doItemsLayout(); }

protected:
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override { return verticalScrollBar()->value(); }
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect&, QItemSelectionModel::SelectionFlags) override {}
    QModelIndex moveCursor(CursorAction, Qt::KeyboardModifiers) override { return currentIndex(); }

    // The scroll range follows from the row count alone: 100 rows of 44 in a viewport of 280 give
    // 0 to 4120. When the rows fit, the range is 0 to 0. It has to be recomputed whenever the row
    // count, row height or viewport size changes.
    void updateGeometries() override {
        QAbstractItemView::updateGeometries();
        horizontalScrollBar()->setRange(0, 0);
        QScrollBar* bar = verticalScrollBar();
        const int visible = viewport()->height();
        bar->setSingleStep(rowHeight());
        bar->setPageStep(qMax(rowHeight(), visible));
        bar->setRange(0, qMax(0, rowCount() * rowHeight() - visible));
    }

    // Shifts the pixels already drawn, so only the uncovered strip needs painting.
    void scrollContentsBy(int, int dy) override { viewport()->scroll(0, dy); }

    void resizeEvent(QResizeEvent* event) override {
        QAbstractItemView::resizeEvent(event);
        updateGeometries();
    }

    void paintEvent(QPaintEvent* event) override {
        if (!model()) {
            return;
        }
        QPainter painter(viewport());
        const QRect area = event->rect();
        // Only rows touching the dirty area are drawn: for y from 0 to 279 at offset 100 and rows
        // of 44, these are rows 2 to 8. An empty model makes the last row -1 and the loop does not
        // run.
        const int first = qMax(0, (area.top() + verticalOffset()) / rowHeight());
        const int last = qMin(rowCount() - 1, (area.bottom() + verticalOffset()) / rowHeight());
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QStyle::State base = option.state;
        for (int row = first; row <= last; ++row) {
            const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
            option.rect = visualRect(index);
            // Reset for each row, or the hover flag would carry over to the rows after it.
            option.state = base;
            if (row == m_hoverRow) {
                option.state |= QStyle::State_MouseOver;
            }
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        QListView::mouseMoveEvent(event);
        // Off the rows, indexAt() is invalid and its row is -1, which clears the hover.
        setHoverRow(indexAt(event->position().toPoint()).row());
    }
    void leaveEvent(QEvent* event) override {
        QListView::leaveEvent(event);
        setHoverRow(-1);
    }

private:
    int rowHeight() const { return m_rows.rowHeight; }
    int rowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }
    void setHoverRow(int row) {
        // Moves within one row end here and cause no repaint.
        if (row == m_hoverRow) {
            return;
        }
        m_hoverRow = row;
        viewport()->update();
    }

    DropdownRowDelegate& m_rows;
    int m_hoverRow = -1;
};

} // namespace

DropdownPopup::DropdownPopup(QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), m_search(new QLineEdit(this)),
      m_delegate(new DropdownRowDelegate(this)), m_settle(new QTimer(this)) {
    // Created in the body because m_list is declared before m_delegate: in the initializer list it
    // would be built first, while m_delegate is still null.
    m_list = new UniformRowListView(*m_delegate, this);
    setObjectName(QStringLiteral("dropdownPopup"));
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(
        theme::sheet(QStringLiteral("QFrame#dropdownPopup { background: white; border: 1px solid @fieldBorder; }")));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    m_search->setObjectName(QStringLiteral("dropdownSearch"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(40);
    theme::styleField(m_search, "search");
    // The filter sees Escape before the search field does.
    m_search->installEventFilter(this);
    column->addWidget(m_search);

    m_list->setObjectName(QStringLiteral("dropdownList"));
    m_list->setItemDelegate(m_delegate);
    // The view's arithmetic takes the scroll bar's value as pixels, so scrolling per item would
    // break it.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setWordWrap(false);
    m_list->setFocusPolicy(Qt::NoFocus); // typing stays in the search field
    // Without tracking, mouse moves arrive only while a button is held, and hovering would not
    // show.
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_list, 1);

    // Reports the row and leaves the popup open; closing it is up to the owner.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) {
            Q_EMIT rowActivated(index.row());
        }
    });

    m_settle->setSingleShot(true);
    m_settle->setInterval(kDefaultSettleMs);
    // Each edit starts the countdown again: with 700 ms, edits at 0, 300 and 600 ms give one
    // signal at 1300. textEdited is not sent for setText(), so text set by code starts no
    // countdown.
    connect(m_search, &QLineEdit::textEdited, m_settle, qOverload<>(&QTimer::start));
    connect(m_settle, &QTimer::timeout, this, [this] { Q_EMIT searchTextSettled(m_search->text()); });
}

DropdownPopup::~DropdownPopup() = default;

void DropdownPopup::setSearchHint(const QString& hint) {
    m_search->setPlaceholderText(hint);
    m_search->setAccessibleName(hint);
}

void DropdownPopup::setSearchIcon(const QIcon& icon) { m_search->addAction(icon, QLineEdit::LeadingPosition); }

void DropdownPopup::setModel(QAbstractItemModel* model) {
    // Cuts only the connections to this popup. Without it the old model would go on refitting the
    // popup, and setting the same model twice would connect it twice.
    if (QAbstractItemModel* old = m_list->model()) {
        disconnect(old, nullptr, this, nullptr);
    }
    m_list->setModel(model);
    if (!model) {
        return;
    }
    // A hidden popup can skip this, as openBelow() fits it before showing.
    const auto refit = [this] {
        if (isVisible()) {
            fitHeight();
        }
    };
    connect(model, &QAbstractItemModel::modelReset, this, refit);
    connect(model, &QAbstractItemModel::rowsInserted, this, refit);
    connect(model, &QAbstractItemModel::rowsRemoved, this, refit);
}

void DropdownPopup::setRowHeight(int pixels) {
    m_delegate->rowHeight = qMax(1, pixels);
    // Brings the scroll range in line with the new height.
    m_list->doItemsLayout();
    m_list->viewport()->update();
}

int DropdownPopup::rowHeight() const { return m_delegate->rowHeight; }

void DropdownPopup::setSettleInterval(int milliseconds) { m_settle->setInterval(milliseconds); }

void DropdownPopup::setHighlightedRow(int row) {
    if (row == m_delegate->highlighted) {
        return;
    }
    const int previous = m_delegate->highlighted;
    // Stored even without a model or for a row that does not exist; the tint then appears once
    // such a row is painted.
    m_delegate->highlighted = row;
    if (QAbstractItemModel* model = m_list->model()) {
        // Only the two rows that changed are repainted.
        for (int r : {previous, row}) {
            if (r >= 0 && r < model->rowCount()) {
                m_list->update(model->index(r, m_list->modelColumn()));
            }
        }
    }
}

int DropdownPopup::highlightedRow() const { return m_delegate->highlighted; }

void DropdownPopup::setHighlightColor(const QColor& color) {
    m_delegate->tint = color;
    m_list->viewport()->update();
}

// Rows are capped before multiplying, so a huge model cannot overflow the product. With a maximum
// of 350 and rows of 44 the cap is 350 / 44 + 1 = 8 rows, or 352 pixels, already enough to reach
// the maximum. With no rows, the search field, margins, spacing and frame remain.
int DropdownPopup::popupHeight() const {
    const QMargins margins = layout()->contentsMargins();
    const int rows = m_list->model() ? m_list->model()->rowCount() : 0;
    const int search = qMax(m_search->sizeHint().height(), m_search->minimumHeight());
    const int frame = 2 * m_list->frameWidth() + 2 * frameWidth();
    const int wanted = margins.top() + margins.bottom() + search + layout()->spacing() +
                       qMin(rows, m_maxHeight / rowHeight() + 1) * rowHeight() + frame;
    return qBound(search + margins.top() + margins.bottom() + frame, wanted, m_maxHeight);
}

void DropdownPopup::fitHeight() {
    const int height = popupHeight();
    if (!m_anchor) {
        resize(width(), height);
        return;
    }
    QPoint below = m_anchor->mapToGlobal(QPoint(0, m_anchor->height()));
    if (const QScreen* screen = m_anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // Goes above only if the popup fits there; otherwise it stays below. On a screen from 0 to
        // 1079, an anchor 40 high ending at 900 and a popup of 350 give 900 - 40 - 350 = 510, so
        // the popup ends where the anchor begins.
        if (below.y() + height > area.bottom() && below.y() - m_anchor->height() - height >= area.top()) {
            below.setY(below.y() - m_anchor->height() - height);
        }
    }
    setGeometry(QRect(below, QSize(qMax(m_anchor->width(), 200), height)));
}

void DropdownPopup::openBelow(QWidget* anchor) {
    m_anchor = anchor;
    fitHeight();
    show();
    m_search->setFocus(Qt::PopupFocusReason);
}

void DropdownPopup::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // The flag lets opened() and closed() alternate even if show or hide events repeat. It is
    // changed before the signal, so a slot that hides the popup at once still gets its closed().
    if (!m_shown) {
        m_shown = true;
        Q_EMIT opened();
    }
}

void DropdownPopup::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // Text typed just before closing is not reported once the popup is gone.
    m_settle->stop();
    if (m_shown) {
        m_shown = false;
        Q_EMIT closed();
    }
}

bool DropdownPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape is consumed here; other keys go on to the search field.
        close();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace kalvory
