/*
 * Lays out two cards whose changes reach the settings controller by different routes. The GST card
 * runs one store lambda on each change and passes its three values as a set, while the UPI card
 * gathers its fields when the save button is clicked and learns from the controller whether that
 * worked. The widgets are filled before their signals are connected, so building the section
 * stores nothing. The section has no members of its own: the lambdas hold the child widgets and a
 * guarded pointer to the controller.
 */
#include "screens/settings/ReceiptSettingsSection.h"

#include "screens/settings/SettingsCards.h"
#include "screens/settings/SettingsController.h"
#include "widgets/Buttons.h"
#include "widgets/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace kalvory {

namespace {

QLineEdit* field(const QString& name, const QString& accessible, int fontPx, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(accessible);
    // Grows with the font but not below 36 pixels: a 12 px font gives 34 and is raised to 36, a 16
    // px font gives 42.
    edit->setMinimumHeight(qMax(36, fontPx * 2 + 10));
    QFont f = edit->font();
    f.setPixelSize(fontPx);
    edit->setFont(f);
    theme::styleField(edit, "form");
    return edit;
}

// The buddy is handed over as a pointer, so an input has to be created before its label.
CustomText* label(const QString& text, int fontPx, QWidget* buddy, QWidget* parent) {
    auto* l = new CustomText(text, fontPx, parent, Qt::black, QFont::Normal);
    l->setBuddy(buddy);
    return l;
}

} // namespace

ReceiptSettingsSection::ReceiptSettingsSection(SettingsController& controller, int fontPx, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("receiptSettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The section does not own the controller, so the handlers test this pointer before use; the
    // constructor itself needs the controller alive.
    QPointer<SettingsController> guarded(&controller);

    // RECEIPT: the GST details.
    column->addWidget(settingsSectionTitle(QStringLiteral("RECEIPT"), fontPx, this));
    auto* gstCard = settingsCard(this, QStringLiteral("receiptGstCard"));
    auto* gstColumn = new QVBoxLayout(gstCard);
    gstColumn->setContentsMargins(20, 12, 20, 12);
    auto* details = new QCheckBox(QStringLiteral("GST details"), gstCard);
    details->setObjectName(QStringLiteral("gstDetails"));
    details->setAccessibleName(details->text());
    details->setToolTip(QStringLiteral("Tax invoice with the shop's GSTIN, HSN and a tax summary by rate"));
    auto* composition = new QCheckBox(QStringLiteral("Composition dealer"), gstCard);
    composition->setObjectName(QStringLiteral("compositionDealer"));
    composition->setAccessibleName(composition->text());
    composition->setToolTip(QStringLiteral("Bill of supply, without tax lines"));
    auto* hsn = new QComboBox(gstCard);
    hsn->setObjectName(QStringLiteral("hsnOnReceipt"));
    hsn->setAccessibleName(QStringLiteral("HSN on the receipt"));
    // The bool behind each entry is what gets stored. The order matters too, since the stored
    // value selects index 0 or 1 below.
    hsn->addItem(QStringLiteral("None"), false);
    hsn->addItem(QStringLiteral("As stored"), true);
    auto* hsnRow = new QHBoxLayout();
    hsnRow->addWidget(label(QStringLiteral("HSN on the receipt"), fontPx, hsn, gstCard));
    hsnRow->addWidget(hsn);
    hsnRow->addStretch(1);
    gstColumn->addWidget(details);
    gstColumn->addWidget(composition);
    gstColumn->addLayout(hsnRow);
    column->addWidget(gstCard);

    const ReceiptOptions::Gst gst = controller.receiptGst();
    details->setChecked(gst.details);
    composition->setChecked(gst.composition);
    hsn->setCurrentIndex(gst.hsn ? 1 : 0);
    const auto showEnabled = [composition, hsn](bool on) {
        composition->setEnabled(on);
        hsn->setEnabled(on);
    };
    // Called by hand because toggled is not connected yet and would not set the initial state.
    showEnabled(gst.details);
    // Disabled inputs keep their values, so with the GST details off the composition and HSN
    // choices are still passed on and are there when the box is ticked again.
    const auto store = [guarded, details, composition, hsn] {
        if (guarded) {
            guarded->setReceiptGst({details->isChecked(), composition->isChecked(), hsn->currentData().toBool()});
        }
    };
    connect(details, &QCheckBox::toggled, this, [store, showEnabled](bool on) {
        showEnabled(on);
        store();
    });
    connect(composition, &QCheckBox::toggled, this, store);
    connect(hsn, &QComboBox::activated, this, store);

    // UPI: the payment QR code.
    column->addWidget(settingsSectionTitle(QStringLiteral("UPI"), fontPx, this));
    auto* upiCard = settingsCard(this, QStringLiteral("receiptUpiCard"));
    auto* form = new QFormLayout(upiCard);
    form->setContentsMargins(20, 12, 20, 12);
    form->setSpacing(10);
    const ReceiptOptions::Upi upi = controller.receiptUpi();
    auto* upiId = field(QStringLiteral("upiId"), QStringLiteral("UPI ID"), fontPx, upiCard);
    upiId->setPlaceholderText(QStringLiteral("shopname@bank"));
    // setText() clears the modified flag, so the field counts as changed only once the user has
    // edited it.
    upiId->setText(QString::fromStdString(upi.vpa));
    auto* payee = field(QStringLiteral("upiPayee"), QStringLiteral("Payee name"), fontPx, upiCard);
    payee->setPlaceholderText(QStringLiteral("The company name"));
    payee->setText(QString::fromStdString(upi.payee));
    auto* mode = new QComboBox(upiCard);
    mode->setObjectName(QStringLiteral("upiMode"));
    mode->setAccessibleName(QStringLiteral("UPI payment mode"));
    // An invalid QVariant marks "no mode". A real id is valid even when it is 0, so the two cannot
    // be confused on saving.
    mode->addItem(QStringLiteral("None"), QVariant());
    for (const auto& [id, name] : controller.paymentModes()) {
        mode->addItem(name, id);
        // A stored mode that is not among the payment modes matches nothing, which leaves the
        // first entry, None, selected.
        if (upi.modeId && *upi.modeId == id) {
            mode->setCurrentIndex(mode->count() - 1);
        }
    }
    auto* every = new QCheckBox(QStringLiteral("QR code on every receipt, for the net total"), upiCard);
    every->setObjectName(QStringLiteral("upiEveryReceipt"));
    every->setAccessibleName(every->text());
    every->setChecked(upi.everyReceipt);
    auto* save =
        new CustomElevatedButton(QStringLiteral("Save UPI"), QSize(fontPx * 9, qMax(36, fontPx * 2 + 10)), 10, upiCard);
    save->setObjectName(QStringLiteral("saveUpi"));
    form->addRow(label(QStringLiteral("UPI ID"), fontPx, upiId, upiCard), upiId);
    form->addRow(label(QStringLiteral("Payee name"), fontPx, payee, upiCard), payee);
    form->addRow(label(QStringLiteral("UPI payment mode"), fontPx, mode, upiCard), mode);
    form->addRow(QString(), every);
    form->addRow(QString(), save);
    connect(save, &QPushButton::clicked, this, [guarded, upiId, payee, mode, every] {
        if (!guarded) {
            return;
        }
        const QVariant id = mode->currentData();
        // When saving fails the modified flags stay as they are, so typed text still counts as
        // unsaved.
        if (guarded->saveReceiptUpi(upiId->text(), payee->text(),
                                    id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt,
                                    every->isChecked())) {
            // Saved: nothing typed there is lost by leaving the screen now.
            upiId->setModified(false);
            payee->setModified(false);
        }
    });
    // Enter goes through the button's click(), so keyboard and mouse share one save path.
    connect(upiId, &QLineEdit::returnPressed, save, &QPushButton::click);
    column->addWidget(upiCard);
}

} // namespace kalvory
