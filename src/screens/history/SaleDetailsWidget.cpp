/*
 * Builds the panel of one sale: its items, payments, totals and the buttons for what may be done
 * with it. The constructor does all the work once, top to bottom, from the stored record;
 * afterwards only the print button's label and the buttons' enabled state change, driven by
 * signals from the printer and the controller. A click starts a controller coroutine with its own
 * copy of the listed sale, so the panel holds no reference into the model. Buttons must be
 * registered through the local add helper before the sync handler is made, because that handler
 * copies the button lists.
 */
#include "screens/history/SaleDetailsWidget.h"

#include "printing/SalePrinter.h"

#include "domain/records/OfflineSaleRecord.h"
#include "screens/history/HistoryController.h"
#include "screens/history/HistoryIcons.h"
#include "screens/history/SalesListModel.h"
#include "widgets/Buttons.h"
#include "widgets/Theme.h"
#include "framework/Spawn.h"

#include <QCoro/QCoroTask>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace kalvory {

namespace {

const QColor& kGrey = theme::kMutedText;
// Shown as a line in the panel and repeated as tooltip and accessible description of the buttons
// it blocks, so a disabled button explains itself.
const QString kUploadedNote =
    QStringLiteral("Uploaded to the server: kept here to be printed again, it cannot be changed.");
const QColor& kRule = theme::kDetailRule;

// A one-pixel line that takes the width its layout gives it; the colour comes from the style
// sheet, and "border: none" keeps a frame border from using up that single pixel.
QFrame* rule(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(theme::css(kRule)));
    return line;
}

// The size is a double because callers pass scaled sizes such as 11.9. The shown value also
// becomes the accessible name, so screen readers announce the text as it is displayed.
CustomText* text(const QString& value, double px, QWidget* parent, const QColor& colour = Qt::black,
                 QFont::Weight weight = QFont::Normal, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new CustomText(value, px, parent, colour, weight, align);
    label->setAccessibleName(value);
    return label;
}

// A pixmap may come back smaller than asked for; the fixed label size keeps the space reserved and
// the text beside it aligned.
QLabel* icon(const QIcon& image, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(image.pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

// The row is only used here to look up the sale, so it must be valid in the model at this moment;
// later changes to the model do not alter the panel's texts.
SaleDetailsWidget::SaleDetailsWidget(HistoryController& controller, const SalesListModel& model, int row, int fontPx,
                                     QWidget* parent)
    : QFrame(parent) {
    // The list holds headers only: the lines and payments are read when the card opens.
    const OfflineSaleRecord& listed = model.sale(row);
    const std::optional<OfflineSaleRecord> stored = controller.keptSale(listed);
    // Both branches are lvalues of the same const type, so this binds without a copy. When nothing
    // is stored, the listed header is shown with whatever lines it has. The reference is good only
    // while the constructor runs, so no handler below may capture it.
    const OfflineSaleRecord& sale = stored ? *stored : listed;
    // The server has an uploaded bill: it is shown and printed again, never changed.
    const bool uploaded = HistoryController::isUploaded(listed);
    setObjectName(QStringLiteral("saleDetails_%1").arg(sale.id));
    // A plain child widget is transparent by default; without the fill, whatever is painted
    // beneath the panel would show through.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, theme::kCard);
    setPalette(p);
    // Used for headings and secondary text: a fontPx of 14 gives 11.9.
    const double small = fontPx * 0.85;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(rule(this));

    // Items.
    column->addWidget(text(QStringLiteral("ITEMS"), small, this, kGrey, QFont::Bold));
    auto* table = new QWidget(this);
    table->setObjectName(QStringLiteral("itemsTable"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const QStringList heads{QStringLiteral("#"),     QStringLiteral("ITEM"), QStringLiteral("QTY"),
                            QStringLiteral("PRICE"), QStringLiteral("DISC"), QStringLiteral("TOTAL")};
    for (int c = 0; c < heads.size(); ++c) {
        grid->addWidget(
            text(heads[c], small, table, kGrey, QFont::Bold, c >= 2 ? right : Qt::AlignLeft | Qt::AlignVCenter), 0, c);
    }
    // The number column stays at its minimum, 28 pixels for a fontPx of 14. Of the spare width the
    // name gets 4 shares and the four figure columns 1 each, so the name takes about half.
    grid->setColumnMinimumWidth(0, fontPx * 2);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 4);
    for (int c = 2; c < 6; ++c) {
        grid->setColumnStretch(c, 1);
    }
    // Row 0 holds the headings and row 1 the rule. Two items then take rows 2 and 4, with a rule
    // in row 3.
    int gridRow = 1;
    grid->addWidget(rule(table), gridRow++, 0, 1, 6);
    for (std::size_t i = 0; i < sale.items.size(); ++i) {
        const OfflineSaleItemRecord& item = sale.items[i];
        // Aligned to the top so the number stays level with the name when an item code makes the
        // row taller.
        grid->addWidget(text(QString::number(i + 1), fontPx, table), gridRow, 0, Qt::AlignLeft | Qt::AlignTop);
        auto* name = new QWidget(table);
        auto* nameColumn = new QVBoxLayout(name);
        nameColumn->setContentsMargins(0, 0, 0, 0);
        nameColumn->setSpacing(1);
        // Only a missing name becomes a dash; an empty one stays empty. The code line below is
        // left out both when missing and when empty.
        const QString itemName = item.item_name ? QString::fromStdString(*item.item_name) : QStringLiteral("-");
        nameColumn->addWidget(text(itemName, fontPx, name, Qt::black, QFont::DemiBold));
        if (item.item_code && !item.item_code->empty()) {
            nameColumn->addWidget(text(QString::fromStdString(*item.item_code), small, name, kGrey));
        }
        grid->addWidget(name, gridRow, 1);
        grid->addWidget(text(HistoryFormat::quantity(item.quantity), fontPx, table, Qt::black, QFont::Normal, right),
                        gridRow, 2);
        grid->addWidget(text(HistoryFormat::amount(item.price), fontPx, table, Qt::black, QFont::Normal, right),
                        gridRow, 3);
        grid->addWidget(
            text(HistoryFormat::amount(item.discount_amount), fontPx, table, Qt::black, QFont::Normal, right), gridRow,
            4);
        grid->addWidget(text(HistoryFormat::amount(item.total), fontPx, table, Qt::black, QFont::Bold, right), gridRow,
                        5);
        ++gridRow;
        // A rule goes between items only, so the last one has none below it.
        if (i + 1 < sale.items.size()) {
            grid->addWidget(rule(table), gridRow++, 0, 1, 6);
        }
    }
    column->addWidget(table);

    // Payments.
    column->addSpacing(4);
    column->addWidget(text(QStringLiteral("PAYMENTS"), small, this, kGrey, QFont::Bold));
    if (sale.payments.empty()) {
        auto* none = text(QStringLiteral("No payment recorded"), fontPx, this, kGrey);
        none->setObjectName(QStringLiteral("noPayment"));
        column->addWidget(none);
    }
    for (const OfflineSalePaymentRecord& payment : sale.payments) {
        auto* line = new QHBoxLayout();
        line->setSpacing(8);
        line->addWidget(icon(historyIcon::payment(theme::kAccent, fontPx + 4), fontPx + 4, this));
        auto* name = text(model.paymentName(payment.payment_mode_id), fontPx, this);
        name->setObjectName(QStringLiteral("paymentName"));
        // The stretch gives the name all the spare width, which pushes the amount to the right
        // edge.
        line->addWidget(name, 1);
        line->addWidget(text(HistoryFormat::amount(payment.amount), fontPx, this, Qt::black, QFont::Bold, right));
        column->addLayout(line);
    }

    // Totals, right-aligned.
    auto* totals = new QWidget(this);
    totals->setObjectName(QStringLiteral("totalsBlock"));
    totals->setFixedWidth(330);
    auto* totalsGrid = new QGridLayout(totals);
    totalsGrid->setContentsMargins(0, 6, 0, 0);
    totalsGrid->setVerticalSpacing(4);
    // Captures locals by reference, so it may only be called inside the constructor. The bold
    // variant is also larger: 15.4 for a fontPx of 14.
    const auto totalRow = [&](int r, const QString& label, double value, bool bold) {
        const QFont::Weight weight = bold ? QFont::Bold : QFont::Normal;
        totalsGrid->addWidget(text(label, bold ? fontPx * 1.1 : fontPx, totals, bold ? Qt::black : kGrey, weight), r,
                              0);
        totalsGrid->addWidget(text(HistoryFormat::amount(value), bold ? fontPx * 1.1 : fontPx, totals, Qt::black,
                                   bold ? QFont::Bold : QFont::DemiBold, right),
                              r, 1);
    };
    // These figures come from the record as stored; nothing is added up from the items here.
    totalRow(0, QStringLiteral("Bill Discount"), sale.bill_discount_amount, false);
    totalRow(1, QStringLiteral("Round Off"), sale.round_off, false);
    totalsGrid->addWidget(rule(totals), 2, 0, 1, 2);
    totalRow(3, QStringLiteral("Grand Total"), sale.grand_total, true);
    column->addWidget(totals, 0, Qt::AlignRight);

    if (uploaded) {
        auto* note = text(kUploadedNote, small, this, theme::kSuccess, QFont::DemiBold);
        note->setObjectName(QStringLiteral("uploadedNote"));
        note->setWordWrap(true);
        column->addWidget(note);
    }

    // Actions, right-aligned, in this order.
    auto* actions = new QHBoxLayout();
    actions->setSpacing(10);
    actions->addStretch(1);
    const QSize buttonSize(fontPx * 6, fontPx * 2 + 10);
    // Becomes null when the controller is destroyed, so handlers can test it before use.
    QPointer<HistoryController> guarded(&controller);
    // Everything but printing changes the stored sale, so it waits while an upload runs.
    std::vector<QPointer<QPushButton>> changing;
    // Of those, the ones that change the sale itself: never offered for an uploaded bill.
    std::vector<QPointer<QPushButton>> editing;
    // The member pointer both sets what a click runs and sorts the button: printing joins neither
    // list, preview only "changing", and the other actions both.
    const auto add = [&](QPushButton* button, const QString& name, const QIcon& image,
                         QCoro::Task<> (HistoryController::*action)(OfflineSaleRecord)) {
        if (action != &HistoryController::printSale) {
            changing.emplace_back(button);
        }
        if (action != &HistoryController::printSale && action != &HistoryController::previewSale) {
            editing.emplace_back(button);
            if (uploaded) {
                button->setToolTip(kUploadedNote);
                button->setAccessibleDescription(kUploadedNote);
            }
        }
        button->setObjectName(name);
        button->setIcon(image);
        // The action reads the sale whole when it runs; the header names it.
        const OfflineSaleRecord copy = listed;
        // The sale is captured by value since the model may change before the click. The action
        // also takes it by value, so the coroutine frame owns its record and can outlive this
        // panel.
        connect(button, &QPushButton::clicked, &controller, [guarded, copy, action] {
            if (!guarded) {
                return;
            }
            spawn(((*guarded).*action)(copy), &lcUi);
        });
        actions->addWidget(button);
    };
    if (HistoryController::canGenerateInvoice(sale, controller.isOrderMode())) {
        add(new CustomOutlinedButton(QStringLiteral("Generate Invoice"), buttonSize, 8, this),
            QStringLiteral("generateInvoiceButton"), historyIcon::document(theme::kAccent, 18),
            &HistoryController::convertOrderToInvoice);
    }
    if (HistoryController::canEdit(sale)) {
        add(new CustomOutlinedButton(QStringLiteral("Edit"), buttonSize, 8, this), QStringLiteral("editButton"),
            historyIcon::edit(theme::kAccent, 18), &HistoryController::editSale);
    }
    auto* print = new CustomOutlinedButton(QStringLiteral("Print"), buttonSize, 8, this);
    add(print, QStringLiteral("printButton"), historyIcon::print(theme::kAccent, 18), &HistoryController::printSale);
    // A print under way shows on the button, which waits for it: a second press would only be ignored.
    if (SalePrinter* printer = controller.salePrinter()) {
        const auto showPrinting = [print, printer] {
            const QString label = printer->isPrinting() ? QStringLiteral("Printing…") : QStringLiteral("Print");
            print->setText(label);
            print->setAccessibleName(label);
            print->setEnabled(!printer->isPrinting());
        };
        showPrinting();
        connect(printer, &SalePrinter::printingChanged, print, showPrinting);
    }
    add(new CustomOutlinedButton(QStringLiteral("Preview"), buttonSize, 8, this), QStringLiteral("previewButton"),
        historyIcon::document(theme::kAccent, 18), &HistoryController::previewSale);
    // At most one of the two is offered; cancelling wins when both would be allowed.
    if (HistoryController::canCancel(sale)) {
        add(new CustomElevatedButton(QStringLiteral("Cancel"), buttonSize, 8, this, theme::kError),
            QStringLiteral("cancelButton"), historyIcon::cancel(Qt::white, 18), &HistoryController::cancelSale);
    } else if (HistoryController::canDelete(sale)) {
        add(new CustomElevatedButton(QStringLiteral("Delete"), buttonSize, 8, this, theme::kError),
            QStringLiteral("deleteButton"), historyIcon::trash(Qt::white, 18), &HistoryController::deleteSale);
    }
    column->addLayout(actions);

    // The lists are copied because the constructor's locals are gone when the signal arrives, so a
    // button added after this point would not be tracked.
    const auto showSyncing = [changing, editing, guarded, uploaded] {
        const bool idle = guarded && !guarded->isSyncing();
        for (const QPointer<QPushButton>& button : changing) {
            if (button) {
                // While syncing, or once the controller is gone, each of these is disabled. When
                // idle, an uploaded sale has Preview enabled but Edit, if present, disabled; for a
                // sale not uploaded both are enabled.
                button->setEnabled(idle &&
                                   !(uploaded && std::find(editing.begin(), editing.end(), button) != editing.end()));
            }
        }
    };
    // Sets the starting state, since the signal reports only later changes.
    showSyncing();
    connect(&controller, &HistoryController::isSyncingChanged, this, showSyncing);
}

} // namespace kalvory
