/*
 * Covers the window with a dimmed sheet whose lower part lists printers, takes a typed network
 * address and can offer a preview. The constructor builds, places and shows it; choose() and ask()
 * create one, wait for its finished signal and translate the number it carries into an answer. A
 * row number is an index into the printer list, -1 means closed without a choice, and kPreview and
 * kNetwork mark the other two outcomes. Every way out goes through finish(), which lets the first
 * answer count and ignores later ones. The sheet follows the window's size through an event filter
 * and keeps Tab among its own controls.
 */
#include "widgets/PrinterSheet.h"

#include "widgets/Buttons.h"
#include "widgets/Dimensions.h"
#include "widgets/Theme.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace kalvory {

namespace {

const QString kTitle = QStringLiteral("Select Printer");
const QString kClose = QStringLiteral("Close");
#ifndef KALVORY_HAVE_BLUETOOTH
const QString kNoBluetooth = QStringLiteral("Bluetooth printers are not supported by this build: use a printer "
                                            "installed in Windows or a network printer.");
#endif

// A plain printer drawing for machines without an icon theme (a fallback glyph would be missing
// from many fonts): paper tray, body, and the sheet coming out.
QPixmap drawnPrinterIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shapes are laid out on a grid of 24 units, so the drawing scales with the size asked
    // for: at 48 pixels a unit is 2, and the body starts at (4, 16) and measures 40 by 18.
    const double u = size / 24.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::kAccent);
    painter.drawRect(QRectF(6 * u, 2 * u, 12 * u, 5 * u));
    painter.drawRoundedRect(QRectF(2 * u, 8 * u, 20 * u, 9 * u), 2 * u, 2 * u);
    // Drawn last because the paper overlaps the body: it starts at unit 14, while the body reaches
    // down to 17.
    painter.setBrush(Qt::white);
    painter.setPen(QPen(theme::kAccent, 1.5 * u));
    painter.drawRect(QRectF(6 * u, 14 * u, 12 * u, 8 * u));
    return pixmap;
}

// One printer row: icon at the left, the name and, below it in grey, the address.
QWidget* printerRow(const PrinterChoice& printer, const Dimensions& dimensions, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(14);

    // A window 1080 high gives 1080 / 32.5 = 33 pixels; one of 392 would give 12 and is raised to
    // 20.
    const int iconSize = qMax(20, int(dimensions.iconSize24()));
    auto* icon = new QLabel(row);
    icon->setFixedSize(iconSize, iconSize);
    const QIcon printerIcon = theme::icon(QStringLiteral("printer"));
    icon->setPixmap(printerIcon.isNull() ? drawnPrinterIcon(iconSize) : printerIcon.pixmap(iconSize, iconSize));
    layout->addWidget(icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Floors keep the rows readable on a small window, where the proportional sizes get tiny.
    auto* name = new CustomText(printer.name, qMax(14.0, dimensions.font16()), row, Qt::black, QFont::DemiBold);
    name->setObjectName(QStringLiteral("printerName"));
    auto* address =
        new CustomText(printer.address, qMax(12.0, dimensions.font12()), row, theme::kDarkGrey, QFont::Normal);
    address->setObjectName(QStringLiteral("printerAddress"));
    texts->addWidget(name);
    texts->addWidget(address);
    layout->addLayout(texts, 1);

    // The row's own widgets are decoration: clicks and keys belong to the list.
    for (auto* child : row->findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

} // namespace

PrinterSheet::PrinterSheet(const QList<PrinterChoice>& printers, const Dimensions& dimensions, QWidget& window,
                           bool offerPreview)
    : QWidget(&window), m_window(window) {
    setObjectName(QStringLiteral("printerSheet"));
    setAccessibleName(kTitle);
    // A plain QWidget subclass does not paint its style sheet background without this attribute,
    // and the dimming would be missing.
    setAttribute(Qt::WA_StyledBackground);
    const int radius = qMax(12, int(dimensions.radius20()));
    // The final argument, 18, is half of the close button's fixed 36 pixels, which makes it a
    // circle; change the two together.
    setStyleSheet(
        theme::sheet(QStringLiteral("QWidget#printerSheet { background: rgba(0, 0, 0, 0.35); }"
                                    "QFrame#printerSheetCard { background: white; border-top-left-radius: %1px;"
                                    " border-top-right-radius: %1px; }"
                                    "QListWidget#printerList { background: white; border: none; outline: none; }"
                                    "QListWidget#printerList::item { border-bottom: 1px solid @neutralFill; }"
                                    "QListWidget#printerList::item:selected { background: %2; }"
                                    "QToolButton#printerSheetClose { background: @neutralFill; border: none;"
                                    " border-radius: %3px; }"
                                    "QToolButton#printerSheetClose:focus { background: @neutralFillFocus; }")
                         .arg(radius)
                         .arg(theme::css(theme::kAccentSelection))
                         .arg(18)));

    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("printerSheetCard"));
    auto* layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(20, 12, 20, 12);
    layout->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->addStretch(1);
    m_close = new QToolButton(m_card);
    m_close->setObjectName(QStringLiteral("printerSheetClose"));
    m_close->setAccessibleName(kClose);
    m_close->setToolTip(kClose);
    m_close->setFixedSize(36, 36);
    m_close->setFocusPolicy(Qt::StrongFocus);
    const QIcon closeIcon = theme::icon(QStringLiteral("window-close"));
    // Without a theme icon the button shows a multiplication sign, set larger so that it fills the
    // button like an icon.
    if (closeIcon.isNull()) {
        m_close->setText(QStringLiteral("\u00D7"));
        QFont font = m_close->font();
        font.setPixelSize(20);
        m_close->setFont(font);
    } else {
        m_close->setIcon(closeIcon);
    }
    top->addWidget(m_close);
    layout->addLayout(top);

    auto* title = new CustomText(kTitle, qMax(18.0, dimensions.font20()), m_card, Qt::black, QFont::Bold);
    title->setObjectName(QStringLiteral("printerSheetTitle"));
    title->setAccessibleName(kTitle);
    layout->addWidget(title);
    layout->addSpacing(6);

    m_list = new QListWidget(m_card);
    m_list->setObjectName(QStringLiteral("printerList"));
    m_list->setAccessibleName(kTitle);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (const auto& printer : printers) {
        // Constructing the item with the list as parent appends it, so list rows keep the order of
        // printers. The row numbers reported later rely on that.
        auto* item = new QListWidgetItem(m_list);
        // The item has no text of its own, since the name and address are drawn by the row widget,
        // so screen readers are given them here.
        item->setData(Qt::AccessibleTextRole, printer.name);
        item->setData(Qt::AccessibleDescriptionRole, printer.address);
        auto* row = printerRow(printer, dimensions, m_list);
        // The list sizes its rows from the item, not from the widget placed on it; without this
        // hint the two lines of text would not get the height they need.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    // With no printers the sheet shows only the close button and the title.
    m_list->setVisible(!printers.isEmpty());
    layout->addWidget(m_list, 1);
    if (printers.isEmpty()) {
        // Takes up the room the hidden list leaves, keeping the title at the top and the address
        // field at the bottom.
        layout->addStretch(1);
    }

#ifndef KALVORY_HAVE_BLUETOOTH
    // A build without Bluetooth LE (the Windows build: Qt's Windows backend does not build with
    // MinGW) says so, so that a cashier does not wait for a Bluetooth printer to appear.
    auto* noBluetooth = new QLabel(kNoBluetooth, m_card);
    noBluetooth->setObjectName(QStringLiteral("printerSheetNoBluetooth"));
    noBluetooth->setAccessibleName(kNoBluetooth);
    noBluetooth->setWordWrap(true);
    layout->addWidget(noBluetooth);
#endif

    // A network printer is not discovered: the cashier types its address. "Preview" shows the
    // receipt on screen, for a shop that has no printer yet.
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    m_networkField = new QLineEdit(m_card);
    m_networkField->setObjectName(QStringLiteral("networkPrinterField"));
    m_networkField->setPlaceholderText(QStringLiteral("Network printer address (host or host:port)"));
    m_networkField->setAccessibleName(QStringLiteral("Network printer address"));
    m_networkField->setMinimumHeight(36);
    bottom->addWidget(m_networkField, 1);
    m_add = new QPushButton(QStringLiteral("Add"), m_card);
    m_add->setObjectName(QStringLiteral("addNetworkPrinter"));
    m_add->setAccessibleName(QStringLiteral("Add network printer"));
    m_add->setMinimumHeight(36);
    // The field starts empty; the textChanged handler below enables the button once there is
    // something other than spaces in it.
    m_add->setEnabled(false);
    bottom->addWidget(m_add);
    // m_preview is assigned in this branch alone, so other code must test it before use, as
    // focusNextPrevChild() does.
    if (offerPreview) {
        m_preview = new QPushButton(QStringLiteral("Preview"), m_card);
        m_preview->setObjectName(QStringLiteral("previewReceipt"));
        m_preview->setAccessibleName(QStringLiteral("Preview"));
        m_preview->setMinimumHeight(36);
        bottom->addWidget(m_preview);
        connect(m_preview, &QPushButton::clicked, this, [this] { finish(kPreview); });
    }
    layout->addLayout(bottom);
    connect(m_networkField, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_add->setEnabled(!text.trimmed().isEmpty()); });
    // Shared by the button and by Enter in the field. Enter arrives even while "Add" is disabled,
    // hence the second check for an empty address.
    const auto add = [this] {
        if (m_networkField->text().trimmed().isEmpty()) {
            return;
        }
        // Set before finish(), whose signal lets ask() go on and read the address. Outer spaces
        // are removed, so "  printer1 " is answered as "printer1".
        m_address = m_networkField->text().trimmed();
        finish(kNetwork);
    };
    connect(m_add, &QPushButton::clicked, this, add);
    connect(m_networkField, &QLineEdit::returnPressed, this, add);

    connect(m_close, &QToolButton::clicked, this, [this] { finish(-1); });
    // Enter on the current row, or a click on a row.
    connect(m_list, &QListWidget::activated, this, [this](const QModelIndex& index) { finish(index.row()); });
    // On platforms where a single click activates an item, one click sends both signals; finish()
    // ignores the second.
    connect(m_list, &QListWidget::clicked, this, [this](const QModelIndex& index) { finish(index.row()); });

    // The sheet is in no layout, so it has to watch the window to learn of a new size.
    m_window.installEventFilter(this);
    fitToWindow();
    show();
    raise();
    // Focus goes into the sheet at once, so that Escape and Tab are handled here rather than by
    // the window behind. With printers listed, the first is made current and Enter picks it
    // directly.
    if (printers.isEmpty()) {
        m_close->setFocus();
    } else {
        m_list->setCurrentRow(0);
        m_list->setFocus();
    }
}

// The printer list is taken by value because it is still needed after the wait, when the caller's
// own list may be gone. The window and dimensions are references and are used just before it.
QCoro::Task<std::optional<int>> PrinterSheet::choose(QWidget& window, const Dimensions& dimensions,
                                                     QList<PrinterChoice> printers) {
    auto* sheet = new PrinterSheet(printers, dimensions, window);
    // Deleted only once the answer is in: the awaited signal is delivered through the sheet's own
    // event queue, which dies with it.
    auto closed = qCoro(sheet, &PrinterSheet::finished);
    const int row = co_await std::move(closed);
    sheet->deleteLater();
    // Numbers that are not a valid row answer none: with three printers, 0 to 2 are returned,
    // while the -1 of a closed sheet is not.
    if (row < 0 || row >= printers.size()) {
        co_return std::nullopt;
    }
    co_return row;
}

QCoro::Task<PrinterSheetAnswer> PrinterSheet::ask(QWidget& window, const Dimensions& dimensions,
                                                  QList<PrinterChoice> printers, bool offerPreview) {
    auto* sheet = new PrinterSheet(printers, dimensions, window, offerPreview);
    // The wait is set up before control returns to the event loop, so no click or key can finish
    // the sheet before someone is listening.
    auto closed = qCoro(sheet, &PrinterSheet::finished);
    const int row = co_await std::move(closed);
    // Copied while the sheet still exists; deleteLater() destroys it once control is back in the
    // event loop.
    const QString address = sheet->networkAddress();
    sheet->deleteLater();
    PrinterSheetAnswer answer;
    // At most one branch applies. Closing the sheet with -1 matches none of them and leaves the
    // answer as it was constructed.
    if (row == kPreview) {
        answer.preview = true;
    } else if (row == kNetwork) {
        answer.networkAddress = address;
    } else if (row >= 0 && row < printers.size()) {
        answer.row = row;
    }
    co_return answer;
}

// The single exit for clicks, keys and taps. The flag is set before the signal goes out, so the
// waiting coroutine is answered once even if further events arrive before the sheet is deleted.
void PrinterSheet::finish(int row) {
    if (m_finished) {
        return;
    }
    m_finished = true;
    // Hidden first, so the sheet is off the screen by the time the caller carries on with the
    // answer.
    hide();
    Q_EMIT finished(row);
}

void PrinterSheet::fitToWindow() {
    setGeometry(m_window.rect());
    // The card takes the lower 65 per cent of the window at full width: with a height of 392 it is
    // 254 high and starts at 138. The sheet covers the whole window, so window sizes serve as its
    // own coordinates.
    const int height = int(m_window.height() * 0.65);
    m_card->setGeometry(0, m_window.height() - height, m_window.width(), height);
}

bool PrinterSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window && event->type() == QEvent::Resize) {
        fitToWindow();
    }
    return QWidget::eventFilter(watched, event);
}

void PrinterSheet::keyPressEvent(QKeyEvent* event) {
    // Reached when the focused control leaves Escape unhandled; it counts as closing without a
    // choice.
    if (event->key() == Qt::Key_Escape) {
        finish(-1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void PrinterSheet::mousePressEvent(QMouseEvent* event) {
    // A tap on the dimmed screen above the sheet closes it, printing nothing.
    if (!m_card->geometry().contains(event->position().toPoint())) {
        finish(-1);
        return;
    }
    QWidget::mousePressEvent(event);
}

// The chain is rebuilt at each Tab because "Add" is enabled and disabled as the address is typed.
// The address field and the close button are in it unconditionally, so it is never empty and the
// remainder below never divides by zero.
bool PrinterSheet::focusNextPrevChild(bool next) {
    // Tab stays inside the sheet: the list, the address field, "Add", "Preview", the close button.
    QList<QWidget*> chain;
    if (m_list->isVisible()) {
        chain << m_list;
    }
    chain << m_networkField;
    if (m_add->isEnabled()) {
        chain << m_add;
    }
    if (m_preview) {
        chain << m_preview;
    }
    chain << m_close;
    qsizetype at = -1;
    for (qsizetype i = 0; i < chain.size(); ++i) {
        if (chain.at(i)->hasFocus()) {
            at = i;
        }
    }
    const qsizetype n = chain.size();
    // Going back adds n - 1 instead of subtracting 1, which keeps the number from turning
    // negative: with five controls, back from 0 gives 4 and forward from 4 gives 0. If none of
    // them has focus, either direction starts at the first.
    const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : n - 1)) % n;
    chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Tells Qt the move is done, so it does not go on to a control in the window behind.
    return true;
}

} // namespace kalvory
