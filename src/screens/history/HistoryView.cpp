/*
 * Shows the stored or uploaded sales as expandable cards under a header bar with sync, printer,
 * uploaded and refresh controls. The view keeps no sales itself: its buttons and keys start
 * coroutines on HistoryController, whose signals come back to refresh the model, the open cards
 * and the page on show. A click or key toggles a row in SalesListModel, and its expandedChanged
 * signal makes placeDetails add or remove a SaleDetailsWidget as that row's index widget.
 * SaleCardDelegate reads the widget's height to size the card, so the list is laid out again after
 * such a change.
 */
#include "screens/history/HistoryView.h"

#include "framework/Router.h"
#include "framework/ServiceRegistry.h"
#include "framework/Spawn.h"
#include "screens/common/BusyCircle.h"
#include "screens/common/LeaveOnEscape.h"
#include "screens/common/ScreenHeaderBar.h"
#include "screens/history/HistoryController.h"
#include "screens/history/HistoryIcons.h"
#include "screens/history/SaleDetailsWidget.h"
#include "screens/history/SalesListAccessible.h"
#include "screens/history/SalesListModel.h"
#include "storage/LocalStorageService.h"
#include "widgets/Buttons.h"
#include "widgets/Dimensions.h"
#include "widgets/Theme.h"

#include <QAction>
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace kalvory {

namespace {

constexpr int kGap = 12;  // between cards
constexpr int kPadX = 18; // inside a card
constexpr int kPadY = 14;
const QColor& kBorder = theme::kBorder;
const QColor& kGrey = theme::kMutedText;
const QColor& kBadgeGrey = theme::kNeutralFill;
const QString kNoSales = QStringLiteral("No sales found");
const QString kNoSalesHint = QStringLiteral("Saved offline sales will appear here.");
const QString kNoUploaded = QStringLiteral("No uploaded bills");
const QString kNoUploadedHint = QStringLiteral("Bills uploaded in the last 30 days will appear here.");
const QString kUploadRunning =
    QStringLiteral("Sync To Cloud is still uploading the sales. Leave the history when it has finished.");

// Paints the sale cards. An expanded card is drawn with room below its first lines for the
// details widget that the view places there.
class SaleCardDelegate final : public QStyledItemDelegate {
public:
    SaleCardDelegate(QListView& list, int fontPx) : QStyledItemDelegate(&list), m_list(list), m_fontPx(fontPx) {}

    // Distance from the card's top to where the details widget starts. It has to add up the same
    // lines that paint draws, with the same factors and the same test for the invoice line, or
    // text and details would overlap. With m_fontPx 16 the lines are 27 and 24 px high: 14 + 27 +
    // 24 + 7 = 72, or 96 with an invoice line.
    int headerHeight(const QModelIndex& index) const {
        const bool invoiceLine = !index.data(SalesListModel::InvoiceLineRole).toString().isEmpty();
        return kPadY + lineHeight(1.7) + (invoiceLine ? lineHeight(1.5) : 0) + lineHeight(1.5) + kPadY / 2;
    }

    // A closed card at m_fontPx 16 without an invoice line takes 72 + 7 + 12 = 91 px. An open one
    // grows by the height its details widget asks for plus kPadY, so a 200 px widget makes the row
    // 305 px high. The result changes when an index widget is set or removed; the list picks that
    // up through doItemsLayout.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        int height = headerHeight(index) + kPadY / 2;
        if (QWidget* details = m_list.indexWidget(index)) {
            height += details->sizeHint().height() + kPadY;
        }
        // The gap belongs to the row, not to the card: paint and updateEditorGeometry both take
        // kGap off the bottom of the row's rectangle to get the card back. Change the three
        // together.
        return {option.rect.width(), height + kGap};
    }

    // The list calls this for index widgets as well as for editors, which is how the details get
    // their place although editing is switched off. The widget starts at headerHeight and gets its
    // own sizeHint height, the same value that sizeHint above reserved for it.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override {
        const QRect card = option.rect.adjusted(0, 0, 0, -kGap);
        editor->setGeometry(card.left() + kPadX, card.top() + headerHeight(index), card.width() - 2 * kPadX,
                            editor->sizeHint().height());
    }

    // Works downwards with `y` as the running position. The first line is laid out from the right,
    // because the total and the badge keep their full width and the number gets what remains. The
    // painter also serves the rows drawn after this one, hence the save and restore around it all.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The half pixel puts the centre of a 1 px border on the middle of a pixel row; on whole
        // coordinates antialiasing would smear it over two.
        const QRectF card = QRectF(option.rect.adjusted(0, 0, 0, -kGap)).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool focused = option.state & QStyle::State_HasFocus;
        const bool hovered = option.state & QStyle::State_MouseOver;
        painter->setPen(QPen(focused ? theme::kAccent : kBorder, focused ? 2.0 : 1.0));
        // An open card keeps the plain card colour under the pointer; the hover colour marks
        // closed cards.
        painter->setBrush(hovered && !index.data(SalesListModel::ExpandedRole).toBool() ? theme::kHoverFill
                                                                                        : theme::kCard);
        painter->drawRoundedRect(card, 12, 12);

        const int left = int(card.left()) + kPadX;
        const int right = int(card.right()) - kPadX;
        int y = int(card.top()) + kPadY;

        // First line: number at the left; badge and total at the right.
        const int first = lineHeight(1.7);
        QFont bold = option.font;
        bold.setPixelSize(int(m_fontPx * 1.15));
        bold.setWeight(QFont::Bold);
        painter->setFont(bold);
        painter->setPen(Qt::black);
        const QString total = index.data(SalesListModel::TotalRole).toString();
        const int totalWidth = QFontMetrics(bold).horizontalAdvance(total);
        painter->drawText(QRect(right - totalWidth, y, totalWidth, first), Qt::AlignRight | Qt::AlignVCenter, total);
        const int badgeRight = right - totalWidth - 14;
        const int badgeLeft = paintBadge(*painter, option, index.data(SalesListModel::CancelledRole).toBool(),
                                         index.data(SalesListModel::UploadedRole).toBool(),
                                         index.data(SalesListModel::StatusRole).toString(), badgeRight, y, first);
        // paintBadge leaves its own font and pen on the painter, so both are set again before the
        // number is drawn.
        painter->setFont(bold);
        painter->setPen(Qt::black);
        const QString number = index.data(SalesListModel::NumberRole).toString();
        // Example for a row 600 px wide starting at 0: left is 18 and right 581. A total 80 px
        // wide starts at 501, the badge ends at 487 and, if 100 px wide, starts at 387, which
        // leaves 387 - 18 - 12 = 357 px for the number. A longer number is elided, and qMax keeps
        // the width from going negative on a very narrow card.
        painter->drawText(QRect(left, y, qMax(0, badgeLeft - left - 12), first), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(bold).elidedText(number, Qt::ElideRight, qMax(0, badgeLeft - left - 12)));
        y += first;

        const QString invoiceLine = index.data(SalesListModel::InvoiceLineRole).toString();
        // Without an invoice line the details line moves up into its place, matching the shorter
        // headerHeight.
        if (!invoiceLine.isEmpty()) {
            QFont green = option.font;
            green.setPixelSize(m_fontPx);
            green.setWeight(QFont::Bold);
            painter->setFont(green);
            painter->setPen(theme::kSuccess);
            painter->drawText(QRect(left, y, right - left, lineHeight(1.5)), Qt::AlignLeft | Qt::AlignVCenter,
                              invoiceLine);
            y += lineHeight(1.5);
        }

        QFont plain = option.font;
        plain.setPixelSize(int(m_fontPx * 0.95));
        painter->setFont(plain);
        painter->setPen(kGrey);
        const QString details = index.data(SalesListModel::DetailsRole).toString();
        painter->drawText(QRect(left, y, right - left, lineHeight(1.5)), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(plain).elidedText(details, Qt::ElideRight, right - left));
        painter->restore();
    }

private:
    int lineHeight(double factor) const { return int(m_fontPx * factor); }

    // Draws the status pill ending at `rightEdge`; gives its left edge.
    int paintBadge(QPainter& painter, const QStyleOptionViewItem& option, bool cancelled, bool uploaded,
                   const QString& text, int rightEdge, int top, int height) const {
        QFont font = option.font;
        font.setPixelSize(int(m_fontPx * 0.8));
        font.setWeight(QFont::DemiBold);
        const int iconSize = int(m_fontPx * 0.95);
        // The 26 px are 10 before the icon, 6 between icon and text and 10 after the text; the
        // offsets used for drawing below have to add up to the same.
        const int width = QFontMetrics(font).horizontalAdvance(text) + iconSize + 26;
        const int pillHeight = int(m_fontPx * 1.55);
        // Centred in the line: at m_fontPx 16 the pill is 24 px high in a line of 27, so it starts
        // 1 px below `top`.
        const QRect pill(rightEdge - width, top + (height - pillHeight) / 2, width, pillHeight);
        // Cancelled is tested first, so a sale that is both cancelled and uploaded gets the error
        // colour and the cancel icon.
        const QColor fill = cancelled ? theme::kError : uploaded ? theme::kSuccess : kBadgeGrey;
        const QColor ink = cancelled || uploaded ? QColor(Qt::white) : theme::kDarkGrey;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(pill, pillHeight / 2.0, pillHeight / 2.0);
        // Drawn once: a list scrolls through thousands of these.
        QPixmap& pixmap = cancelled ? m_cancelledIcon : uploaded ? m_uploadedIcon : m_pendingIcon;
        // One pixmap per state is enough because ink and icon size do not vary within a state.
        // Pending and uploaded share the cloud shape but not the ink, so they cannot share a
        // pixmap.
        if (pixmap.isNull()) {
            pixmap =
                (cancelled ? historyIcon::cancel(ink, iconSize) : historyIcon::cloudUpload(ink, iconSize))
                    .pixmap(QSize(iconSize, iconSize), painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
        }
        painter.drawPixmap(QRect(pill.left() + 10, pill.top() + (pillHeight - iconSize) / 2, iconSize, iconSize),
                           pixmap);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(pill.adjusted(iconSize + 16, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        return pill.left();
    }

    QListView& m_list;
    int m_fontPx;
    // Filled on first use from paint, which is const, hence mutable.
    mutable QPixmap m_pendingIcon;
    mutable QPixmap m_cancelledIcon;
    mutable QPixmap m_uploadedIcon;
};

} // namespace

// Builds the header bar and the three body pages once; later changes arrive through the
// controller's and the model's signals. The final showState reads both m_body and m_model, so it
// has to come after both are set up.
HistoryView::HistoryView(ServiceRegistry& registry, QWidget* parent) : QWidget(parent) {
    // Used below without a null check: the controller must be in the registry before the view is
    // built.
    m_controller = registry.find<HistoryController>();
    setObjectName(QStringLiteral("historyView"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme::kBackground);
    setPalette(palette);

    const Dimensions& dims = screenDimensions(registry);
    // The base size for the texts on this screen, kept between 13 and 17 px: a font14 of 14 gives
    // 11 and is raised to 13, 20 gives 16, and 24 gives 19 and is cut to 17.
    m_fontPx = qBound(13, int(dims.font14() * 0.8), 17);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header bar.
    const ScreenHeaderBar bar = makeScreenHeaderBar(this, registry, QStringLiteral("historyHeader"), {12, 10, 16, 10});
    QFrame* header = bar.frame;
    QHBoxLayout* headerRow = bar.row;
    headerRow->setSpacing(10);
    auto* title = new CustomText(QStringLiteral("History"), m_fontPx * 1.5, header, Qt::white, QFont::Bold);
    title->setObjectName(QStringLiteral("historyTitle"));
    title->setAccessibleName(title->text());
    headerRow->addWidget(title, 1);

    auto* sync = new QPushButton(QStringLiteral("Sync To Cloud"), header);
    sync->setObjectName(QStringLiteral("syncToCloudButton"));
    sync->setAccessibleName(sync->text());
    sync->setCursor(Qt::PointingHandCursor);
    sync->setMinimumHeight(m_fontPx * 2 + 12);
    sync->setIconSize(QSize(20, 20));
    sync->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: white; border: 1px solid white;"
                                       " border-radius: 18px; font-weight: 600; padding: 4px 18px; font-size: %1px; }"
                                       "QPushButton:hover, QPushButton:focus { background: rgba(255,255,255,40); }"
                                       "QPushButton:disabled { color: rgba(255,255,255,170);"
                                       " border-color: rgba(255,255,255,120); }")
                            .arg(m_fontPx));
    // A child of the button but in no layout, so showSyncing has to position it by hand.
    auto* syncSpinner = new BusyCircle(16, Qt::white, sync);
    syncSpinner->hide();
    headerRow->addWidget(sync, 0, Qt::AlignVCenter);
    auto* printer = new QPushButton(QStringLiteral("Printer"), header);
    printer->setObjectName(QStringLiteral("printerButton"));
    printer->setAccessibleName(printer->text());
    printer->setToolTip(QStringLiteral("Choose the receipt printer"));
    printer->setCursor(Qt::PointingHandCursor);
    printer->setMinimumHeight(m_fontPx * 2 + 12);
    printer->setIcon(historyIcon::print(Qt::white, 20));
    printer->setIconSize(QSize(20, 20));
    // A copy of the text as it is now, with the font size filled in. The padding that showSyncing
    // swaps on the sync button later does not reach this one.
    printer->setStyleSheet(sync->styleSheet());
    headerRow->addWidget(printer, 0, Qt::AlignVCenter);
    // The bills uploaded in the last 30 days in place of the stored sales, and back. An action, so
    // that its key is listed by F1.
    auto* uploadedAction = new QAction(QStringLiteral("Uploaded"), this);
    uploadedAction->setObjectName(QStringLiteral("uploadedAction"));
    uploadedAction->setCheckable(true);
    uploadedAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    uploadedAction->setShortcutContext(Qt::WindowShortcut);
    uploadedAction->setToolTip(QStringLiteral("Show the bills uploaded in the last 30 days, to print them again"));
    uploadedAction->setWhatsThis(QStringLiteral("Uploaded bills of the last 30 days, or the stored sales again"));
    addAction(uploadedAction);
    auto* uploaded = new QToolButton(header);
    uploaded->setObjectName(QStringLiteral("uploadedButton"));
    uploaded->setDefaultAction(uploadedAction);
    uploaded->setAccessibleName(QStringLiteral("Uploaded"));
    uploaded->setAccessibleDescription(uploadedAction->toolTip());
    uploaded->setFocusPolicy(Qt::StrongFocus);
    uploaded->setCursor(Qt::PointingHandCursor);
    // White on the maroon bar; maroon on the white of the pressed toggle.
    QIcon uploadedIcon;
    uploadedIcon.addPixmap(historyIcon::cloudUpload(Qt::white, 20).pixmap(20, 20), QIcon::Normal, QIcon::Off);
    uploadedIcon.addPixmap(historyIcon::cloudUpload(theme::kAccent, 20).pixmap(20, 20), QIcon::Normal, QIcon::On);
    // Set on the action, not on the button: a tool button takes its icon from its default action,
    // and the On or Off pixmap follows the checked state.
    uploadedAction->setIcon(uploadedIcon);
    uploaded->setIconSize(QSize(20, 20));
    uploaded->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    uploaded->setMinimumHeight(m_fontPx * 2 + 12);
    uploaded->setStyleSheet(QStringLiteral("QToolButton { background: transparent; color: white; border: 1px solid "
                                           "white; border-radius: 18px; font-weight: 600; padding: 4px 16px;"
                                           " font-size: %1px; }"
                                           "QToolButton:hover, QToolButton:focus { background: rgba(255,255,255,40); }"
                                           "QToolButton:checked { background: white; color: %2; }")
                                .arg(m_fontPx)
                                .arg(theme::css(theme::kAccent)));
    headerRow->addWidget(uploaded, 0, Qt::AlignVCenter);
    auto* refresh = makeHeaderIconButton(historyIcon::refresh(Qt::white, 24), QStringLiteral("refreshButton"),
                                         QStringLiteral("Refresh"), header);
    headerRow->addWidget(refresh);
    outer->addWidget(header);

    // Brings the sync button in line with the controller's state. It reads isSyncing instead of
    // taking the signal's argument, so the same code also serves the direct call below. The style
    // sheet's padding is replaced in place, and the pattern matches both variants, so it can
    // switch back and forth any number of times.
    const auto showSyncing = [this, sync, syncSpinner] {
        const bool busy = m_controller->isSyncing();
        sync->setEnabled(!busy);
        sync->setText(busy ? QStringLiteral("Syncing...") : QStringLiteral("Sync To Cloud"));
        sync->setAccessibleName(sync->text());
        sync->setIcon(busy ? QIcon() : historyIcon::cloudUpload(Qt::white, 20));
        // The circle sits where the icon was.
        sync->setStyleSheet(sync->styleSheet().replace(QRegularExpression(QStringLiteral("padding: [^;]*;")),
                                                       busy ? QStringLiteral("padding: 4px 18px 4px 40px;")
                                                            : QStringLiteral("padding: 4px 18px;")));
        // The circle starts 16 px from the button's left edge, within the 40 px of left padding
        // set above for the busy state, so it does not cover the text.
        syncSpinner->move(16, (sync->height() - syncSpinner->height()) / 2);
        syncSpinner->setVisible(busy);
    };
    // Gives the button its first icon, and shows the busy state at once if an upload is already
    // running when the screen opens.
    showSyncing();
    connect(m_controller, &HistoryController::isSyncingChanged, sync, showSyncing);
    // The lambdas below hold this guarded pointer and check it before use, so one that runs after
    // the controller is gone does nothing.
    QPointer<HistoryController> guarded(m_controller);
    connect(sync, &QPushButton::clicked, m_controller, [guarded] {
        if (!guarded) {
            return;
        }
        spawn(guarded->syncSalesToCloud(), &lcUi);
    });
    connect(printer, &QPushButton::clicked, m_controller, [guarded] {
        if (!guarded) {
            return;
        }
        spawn(guarded->changePrinter(), &lcUi);
    });
    const auto reload = [guarded] {
        if (!guarded) {
            return;
        }
        spawn(guarded->loadSales(), &lcUi);
    };
    connect(refresh, &QToolButton::clicked, m_controller, reload);
    connect(uploadedAction, &QAction::toggled, m_controller, [guarded, uploadedAction](bool on) {
        if (guarded) {
            spawn(guarded->setShowsUploaded(on), &lcUi);
        }
    });
    // Keeps the toggle right when the controller changes the mode by itself. This does not loop:
    // setChecked with the value the action already has emits no toggled signal.
    connect(m_controller, &HistoryController::showsUploadedChanged, uploadedAction,
            [uploadedAction](bool on) { uploadedAction->setChecked(on); });
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // Live only while this screen is the one shown (a hidden screen's shortcuts are off).
    f5->setContext(Qt::WindowShortcut);
    f5->setWhatsThis(QStringLiteral("Refresh the list"));
    connect(f5, &QShortcut::activated, m_controller, reload);
    // Leaving stops an upload run between two invoices, its outcome never shown: it is waited for.
    leaveOnEscape(*this, registry, [guarded] { return guarded && guarded->isSyncing() ? kUploadRunning : QString(); });

    // Body: progress, empty notice or the list.
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("historyBody"));
    auto* loading = new QWidget(m_body);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new BusyCircle(36, theme::kAccent, loading), 0, Qt::AlignCenter);
    // The order of the addWidget calls matters: showState picks pages by number, 0 for progress, 1
    // for the empty notice and 2 for the list.
    m_body->addWidget(loading);

    auto* empty = new QWidget(m_body);
    empty->setObjectName(QStringLiteral("emptyHistory"));
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    auto* emptyIcon = new QLabel(empty);
    emptyIcon->setPixmap(historyIcon::receipt(theme::kEmptyStateIcon, 72).pixmap(72, 72));
    emptyLayout->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    auto* emptyTitle = new CustomText(kNoSales, m_fontPx * 1.3, empty, theme::kDarkGrey, QFont::Bold, Qt::AlignCenter);
    emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    emptyTitle->setAccessibleName(emptyTitle->text());
    auto* emptyText = new CustomText(kNoSalesHint, m_fontPx, empty, kGrey, QFont::Normal, Qt::AlignCenter);
    emptyText->setObjectName(QStringLiteral("emptyText"));
    emptyText->setAccessibleName(emptyText->text());
    emptyLayout->addWidget(emptyTitle);
    emptyLayout->addWidget(emptyText);
    // The notice has to fit the list it stands for. The accessible names were set explicitly, so
    // they do not follow the text and are renewed with it.
    connect(m_controller, &HistoryController::showsUploadedChanged, empty, [emptyTitle, emptyText](bool on) {
        emptyTitle->setText(on ? kNoUploaded : kNoSales);
        emptyTitle->setAccessibleName(emptyTitle->text());
        emptyText->setText(on ? kNoUploadedHint : kNoSalesHint);
        emptyText->setAccessibleName(emptyText->text());
    });
    emptyLayout->addStretch(1);
    m_body->addWidget(empty);

    auto* listPage = new QWidget(m_body);
    auto* listRow = new QHBoxLayout(listPage);
    listRow->setContentsMargins(20, 16, 20, 0);
    // Before the list exists, so that its first description is the one with the cards' buttons.
    SalesListAccessible::install();
    m_list = new QListView(listPage);
    m_list->setObjectName(QLatin1StringView(SalesListAccessible::kListObjectName));
    m_list->setAccessibleName(QStringLiteral("Sales"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMaximumWidth(1250);
    // Cards are tall, and open ones much taller; scrolling by item would jump a whole card at a
    // time.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Together with the transparent style this lets the screen's background show in the gaps
    // between the cards.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_model = new SalesListModel(*m_controller, *registry.find<LocalStorageService>(), this);
    m_list->setModel(m_model);
    // setItemDelegate does not take ownership; the delegate is freed with the list because its
    // constructor makes the list its parent.
    m_list->setItemDelegate(new SaleCardDelegate(*m_list, m_fontPx));
    listRow->addStretch(1);
    // The huge stretch gives the list nearly all the width until it reaches its maximum of 1250
    // px. Beyond that the two outer stretches share the rest equally, which centres it: of 1650
    // px, 200 stay free on either side.
    listRow->addWidget(m_list, 1000);
    listRow->addStretch(1);
    m_body->addWidget(listPage);
    outer->addWidget(m_body, 1);

    connect(m_list, &QListView::clicked, m_model,
            [this](const QModelIndex& index) { m_model->toggleExpanded(index.row()); });
    m_list->installEventFilter(this);
    // The widget is placed or removed first and the layout done second, because sizeHint looks the
    // widget up to find the card's height.
    connect(m_model, &SalesListModel::expandedChanged, this, [this](int row, bool expanded) {
        placeDetails(row, expanded);
        m_list->doItemsLayout();
    });
    // The order matters: rebuildDetails asks the model which rows are open, and showState asks it
    // for the row count, so both need the reloaded rows.
    connect(m_controller, &HistoryController::salesChanged, this, [this] {
        m_model->reload();
        rebuildDetails();
        showState();
    });
    connect(m_controller, &HistoryController::isLoadingChanged, this, &HistoryView::showState);
    showState();
}

HistoryView::~HistoryView() = default;

// Installed on the list so that it sees a key press before the list does. Returning true for a
// handled key keeps the list from acting on it as well; without a current row the key goes on to
// the list as usual.
bool HistoryView::eventFilter(QObject* watched, QEvent* event) {
    // Enter or Space opens and closes the card that has the keyboard focus.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) &&
            m_list->currentIndex().isValid()) {
            m_model->toggleExpanded(m_list->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Chooses the body page. Loading is tested first, so the progress circle is shown even while the
// model still holds rows from before, and the empty notice does not flash up during a load.
void HistoryView::showState() {
    if (m_controller->isLoading()) {
        m_body->setCurrentIndex(0);
    } else if (m_model->rowCount() == 0) {
        m_body->setCurrentIndex(1);
    } else {
        m_body->setCurrentIndex(2);
    }
}

// Gives a row its details widget or takes it away, without laying out the list; callers do that
// afterwards, once for however many rows they changed.
void HistoryView::placeDetails(int row, bool expanded) {
    const QModelIndex index = m_model->index(row);
    if (expanded) {
        // The list's viewport takes ownership of the new widget, and a widget already set on this
        // index is deleted by the list. That is why rebuildDetails can call this for a row that is
        // already open.
        m_list->setIndexWidget(index, new SaleDetailsWidget(*m_controller, *m_model, row, m_fontPx));
    } else if (QPointer<QWidget> old = m_list->indexWidget(index)) {
        m_list->setIndexWidget(index, nullptr);
        if (old) {
            // Deferred until control is back in the event loop, so that a signal or event the
            // widget is still handling can finish. The guarded pointer covers the case that it is
            // already gone once the list has let go of it.
            old->deleteLater();
        }
    }
}

// Makes new details widgets for the rows the model reports as open. A details widget is created
// for a row number, and after a reload that number can stand for a different sale, so the old ones
// are not kept.
void HistoryView::rebuildDetails() {
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->isExpanded(row)) {
            placeDetails(row, true);
        }
    }
    m_list->doItemsLayout();
}

} // namespace kalvory
