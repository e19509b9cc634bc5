/*
 * Shows the sale's money figures in one strip and passes discount input and the start of payment
 * to the controller, computing no amounts itself. The two discount fields are bound to the
 * controller's text objects, and its change signals lead back to showTotals, which reads the
 * figures afresh. The saving state has a signal of its own, which showSaving turns into a disabled
 * button with a running circle. Both methods also run once at the end of construction, so the
 * strip is right before the first signal arrives.
 */
#include "screens/home/counter/SaleSummary.h"

#include "domain/NumberFormat.h"
#include "screens/common/BusyCircle.h"
#include "screens/home/counter/CounterStyle.h"
#include "screens/home/counter/HomeController.h"
#include "widgets/Buttons.h"
#include "widgets/FieldBinding.h"
#include "widgets/Theme.h"
#include "framework/Spawn.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kalvory {

namespace {

constexpr int kBoxHeight = 84;

QString fixed2(double value) { return QString::fromStdString(NumberFormat::fixed2(value)); }

QFrame* box(const QString& name, int width, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    // At its full width when the window allows, narrower on a small window rather than pushing
    // the strip off the screen.
    frame->setFixedHeight(kBoxHeight);
    frame->setMaximumWidth(width);
    // The product is formed before the division, as 3 / 5 alone would be 0 in whole numbers. A
    // width of 400 gives at least 240, 270 gives 162 and 215 gives 129.
    frame->setMinimumWidth(width * 3 / 5);
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The rule names this one frame because QLabel is itself a QFrame: a plain QFrame rule would
    // also draw a border round the labels inside the box.
    frame->setStyleSheet(theme::sheet(
        QStringLiteral("QFrame#%1 { background: white; border: 1px solid @border; border-radius: 12px; }").arg(name)));
    return frame;
}

// One labelled discount field with its unit shown inside the field, after the text.
QWidget* discountInput(const QString& label, const QString& suffix, const QString& name, QLineEdit*& edit,
                       QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(new CustomText(label, 11, block, theme::kDarkGrey, QFont::Bold));

    auto* frame = new QFrame(block);
    frame->setObjectName(name + QStringLiteral("Frame"));
    frame->setFixedHeight(36);
    // The frame draws the border and the line edit has none, so the number and its unit look like
    // one field.
    frame->setStyleSheet(theme::sheet(
        QStringLiteral("QFrame#%1Frame { background: white; border: 1px solid @fieldBorder; border-radius: 8px; }"
                       "QLineEdit { border: none; background: transparent; padding: 0px 2px; }")
            .arg(name)));
    auto* inside = new QHBoxLayout(frame);
    inside->setContentsMargins(8, 0, 10, 0);
    inside->setSpacing(4);
    // The field goes back to the caller through the reference parameter, while the return value is
    // the whole labelled block for the layout.
    edit = new QLineEdit(frame);
    edit->setObjectName(name);
    edit->setAccessibleName(label);
    edit->setPlaceholderText(QStringLiteral("0.00"));
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f = edit->font();
    f.setPixelSize(15);
    edit->setFont(f);
    inside->addWidget(edit, 1);
    auto* unit = new CustomText(suffix, 15, frame, theme::kDarkGrey, QFont::DemiBold);
    unit->setObjectName(name + QStringLiteral("Suffix"));
    inside->addWidget(unit);
    column->addWidget(frame);
    return block;
}

} // namespace

SaleSummary::SaleSummary(HomeController& controller, QWidget* parent) : QWidget(parent), m_controller(&controller) {
    setObjectName(QStringLiteral("saleSummary"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // The weight of 1 is tiny beside the boxes' 400, 270 and 215, so the boxes grow to their full
    // width first. What is left over collects here and pushes the strip to the right.
    row->addStretch(1);

    // Discount: both fields are kept in step by the counter as either is typed in.
    QFrame* discount = box(QStringLiteral("discountBox"), 400, this);
    auto* discountRow = new QHBoxLayout(discount);
    discountRow->setContentsMargins(16, 8, 16, 10);
    discountRow->setSpacing(12);
    discountRow->addWidget(new CustomText(QStringLiteral("DISCOUNT"), 13, discount, theme::kAccent, QFont::Bold), 0,
                           Qt::AlignVCenter);
    discountRow->addWidget(discountInput(QStringLiteral("DIS %"), QStringLiteral("%"),
                                         QStringLiteral("discountPercentField"), m_percent, discount),
                           1);
    discountRow->addWidget(discountInput(QStringLiteral("DIS AMT"), QStringLiteral("₹"),
                                         QStringLiteral("discountAmountField"), m_amount, discount),
                           1);
    // Possible only now, as the discountInput calls above are what set m_percent and m_amount.
    bindLineEdit(*controller.billDiscountPercentController, *m_percent);
    bindLineEdit(*controller.billDiscountAmountController, *m_amount);
    // Left with a value the counter limited or ignored, the fields show the discount in use.
    for (QLineEdit* field : {m_percent, m_amount}) {
        // Sent on Return and when the field loses focus. The controller is the receiver, so Qt
        // drops the connection if it goes away and no test is needed.
        connect(field, &QLineEdit::editingFinished, &controller, &HomeController::showAppliedBillDiscount);
    }
    row->addWidget(discount, 400);

    QFrame* roundOff = box(QStringLiteral("roundOffBox"), 270, this);
    auto* roundOffColumn = new QVBoxLayout(roundOff);
    roundOffColumn->setContentsMargins(18, 10, 18, 10);
    roundOffColumn->addWidget(
        new CustomText(QStringLiteral("ROUND OFF:"), 13, roundOff, theme::kDarkGrey, QFont::Bold));
    auto* roundOffValue = new QHBoxLayout();
    roundOffValue->addStretch(1);
    // The currency sign has a label of its own, so the value label holds nothing but the number.
    roundOffValue->addWidget(new CustomText(QStringLiteral("₹"), 22, roundOff, Qt::black, QFont::DemiBold));
    m_roundOff = new CustomText(QString(), 22, roundOff, Qt::black, QFont::Bold, Qt::AlignRight | Qt::AlignVCenter);
    m_roundOff->setObjectName(QStringLiteral("roundOffValue"));
    roundOffValue->addWidget(m_roundOff);
    roundOffColumn->addLayout(roundOffValue);
    row->addWidget(roundOff, 270);

    QFrame* grandTotal = box(QStringLiteral("grandTotalBox"), 215, this);
    auto* grandTotalColumn = new QVBoxLayout(grandTotal);
    grandTotalColumn->setContentsMargins(18, 10, 18, 10);
    grandTotalColumn->addWidget(
        new CustomText(QStringLiteral("GRAND TOTAL:"), 13, grandTotal, theme::kDarkGrey, QFont::Bold));
    m_grandTotal =
        new CustomText(QString(), 24, grandTotal, theme::kAccent, QFont::Bold, Qt::AlignRight | Qt::AlignVCenter);
    m_grandTotal->setObjectName(QStringLiteral("grandTotalValue"));
    grandTotalColumn->addWidget(m_grandTotal);
    row->addWidget(grandTotal, 215);

    m_save = new CustomElevatedButton(QStringLiteral("Save"), QSize(138, 52), 12, this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setFixedSize(138, 52);
    // Room for the 20 px picture and an 8 px gap, the same two numbers that showSaving passes to
    // withGap. Change them together.
    m_save->setIconSize(QSize(20 + 8, 20));
    {
        QFont f = m_save->font();
        f.setPixelSize(17);
        m_save->setFont(f);
    }
    m_saveProgress = new BusyCircle(20, Qt::white, m_save);
    m_saveProgress->setObjectName(QStringLiteral("saveProgress"));
    // The circle is placed by hand because the button has no layout: (52 - 20) / 2 = 16 px from
    // the top centres it. This relies on the button's fixed height of 52.
    m_saveProgress->move(26, (52 - 20) / 2);
    m_saveProgress->hide();
    // A click opens the payment step and saves nothing by itself. The button changes its look only
    // when isSavingChanged arrives.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (!m_controller) {
            return;
        }
        spawn(m_controller->openPaymentDialog(), &lcUi);
    });
    row->addWidget(m_save, 0, Qt::AlignVCenter);

    // The three signals share one slot that reads both figures again, so it does not matter which
    // of them a change affects.
    connect(&controller, &HomeController::cartChanged, this, &SaleSummary::showTotals);
    connect(&controller, &HomeController::billDiscountChanged, this, &SaleSummary::showTotals);
    connect(&controller, &HomeController::roundOffChanged, this, &SaleSummary::showTotals);
    connect(&controller, &HomeController::isSavingChanged, this, &SaleSummary::showSaving);
    showTotals();
    showSaving(controller.isSaving());
}

// Asks for the circle's own hidden flag. isVisible would also be false while the window around it
// is not shown, even during a save.
bool SaleSummary::isShowingProgress() const { return !m_saveProgress->isHidden(); }

// Without a controller the last figures simply stay in place.
void SaleSummary::showTotals() {
    if (!m_controller) {
        return;
    }
    m_roundOff->setText(fixed2(m_controller->roundOff()));
    m_grandTotal->setText(fixed2(m_controller->grandTotal()));
}

// Disabling the button keeps a second click from opening payment again during a save. The icon is
// emptied for that time so that it does not appear together with the circle, and it is built anew
// afterwards.
void SaleSummary::showSaving(bool saving) {
    m_save->setEnabled(!saving);
    m_save->setIcon(
        saving ? QIcon()
               : counterstyle::withGap(theme::tintedIcon(QStringLiteral("document-save"), Qt::white, 20), 20, 8));
    m_saveProgress->setVisible(saving);
}

} // namespace kalvory
