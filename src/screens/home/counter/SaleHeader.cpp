/*
 * Builds the bar at the top of the counter and keeps it in step with the controller's editing
 * state. The constructor creates the widgets once, with empty texts, and redraw then decides what
 * is visible and what the labels say. The redraw runs at construction, on either editing signal
 * and whenever a caller asks for it. Button clicks are passed on to the controller, except for the
 * cancel button, which first asks in a bottom sheet and then clears the sale and leaves the
 * screen.
 */
#include "screens/home/counter/SaleHeader.h"

#include "framework/Dialogs.h"
#include "framework/Logging.h"
#include "framework/Router.h"
#include "framework/Spawn.h"
#include "screens/home/counter/CounterStyle.h"
#include "screens/home/counter/HomeController.h"
#include "storage/LocalStorageService.h"
#include "widgets/Buttons.h"
#include "widgets/LogoWidget.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace kalvory {

namespace {

// An outlined header button with an icon and a label.
QPushButton* headerButton(const QString& iconName, const QString& label, const QString& name, QWidget* parent) {
    auto* button = new CustomOutlinedButton(label, QSize(0, 42), 10, parent);
    button->setObjectName(name);
    // The picture is made 18 pixels wide plus a gap of 8, so the icon size below has to be 26 by
    // 18. With 18 by 18, Qt would shrink the picture to fit.
    button->setIcon(counterstyle::withGap(theme::tintedIcon(iconName, theme::kAccent, 18), 18, 8));
    button->setIconSize(QSize(18 + 8, 18));
    return button;
}

} // namespace

// The controller and router are held as QPointers and tested before use. The storage and dialogs
// are kept as plain references, so both must outlive the header.
SaleHeader::SaleHeader(HomeController& controller, LocalStorageService& storage, Router& router, Dialogs& dialogs,
                       QWidget* parent)
    : QWidget(parent), m_controller(&controller), m_storage(storage), m_router(&router), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("saleHeader"));
    // Without this attribute a QWidget subclass does not paint the background and border given in
    // its style sheet.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        theme::sheet(QStringLiteral("QWidget#saleHeader { background: white; border-bottom: 1px solid @border; }")));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 6, 24, 6);
    row->setSpacing(14);

    // The logo and the cancel button are neighbours in the row, and redraw shows exactly one of
    // them, so the left end is never empty or doubled.
    m_logo = new LogoWidget(50, this, false);
    row->addWidget(m_logo, 0, Qt::AlignVCenter);
    m_cancelEdit = headerButton(QStringLiteral("go-previous"), QStringLiteral("Cancel Edit"),
                                QStringLiteral("cancelEditButton"), this);
    connect(m_cancelEdit, &QPushButton::clicked, this, &SaleHeader::askToCancelEdit);
    row->addWidget(m_cancelEdit, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_company = new CustomText(QString(), 20, this, Qt::black, QFont::Bold);
    m_company->setObjectName(QStringLiteral("companyName"));
    m_title = new CustomText(QString(), 14, this, theme::kAccent, QFont::DemiBold);
    m_title->setObjectName(QStringLiteral("saleTitle"));
    // Equal stretches above and below keep the two lines of text centred vertically together.
    texts->addStretch(1);
    texts->addWidget(m_company);
    texts->addWidget(m_title);
    texts->addStretch(1);
    row->addLayout(texts);
    row->addStretch(1);

    // The buttons share one container so that redraw can hide or show them with a single call.
    m_buttons = new QWidget(this);
    m_buttons->setObjectName(QStringLiteral("headerButtons"));
    auto* buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    auto* sync = headerButton(QStringLiteral("emblem-synchronizing"), QStringLiteral("Sync Offline Data"),
                              QStringLiteral("syncButton"), m_buttons);
    auto* history = headerButton(QStringLiteral("document-open-recent"), QStringLiteral("History"),
                                 QStringLiteral("historyButton"), m_buttons);
    auto* dayClose = headerButton(QStringLiteral("x-office-spreadsheet"), QStringLiteral("Day Close"),
                                  QStringLiteral("dayCloseButton"), m_buttons);
    dayClose->setToolTip(QStringLiteral("Shift report, cash in and out, count and close (Ctrl+D)"));
    auto* printer =
        headerButton(QStringLiteral("printer"), QStringLiteral("Printer"), QStringLiteral("printerButton"), m_buttons);
    printer->setToolTip(QStringLiteral("Choose the receipt printer"));
    auto* logout = headerButton(QStringLiteral("system-log-out"), QStringLiteral("Logout"),
                                QStringLiteral("logoutButton"), m_buttons);
    buttons->addWidget(sync);
    buttons->addWidget(history);
    buttons->addWidget(dayClose);
    buttons->addWidget(printer);
    buttons->addWidget(logout);
    row->addWidget(m_buttons, 0, Qt::AlignVCenter);

    connect(sync, &QPushButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->openOfflineSyncing();
        }
    });
    connect(history, &QPushButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->openHistory();
        }
    });
    connect(dayClose, &QPushButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->openDayClose();
        }
    });
    connect(printer, &QPushButton::clicked, this, [this] {
        if (m_controller) {
            spawn(m_controller->changePrinter(), &lcUi);
        }
    });
    connect(logout, &QPushButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->logout();
        }
    });

    // No signal connected here announces a change of the stored company; a new name appears only
    // with the next redraw, which is why the screen also calls it when it is shown again.
    connect(&controller, &HomeController::isEditingChanged, this, &SaleHeader::redraw);
    connect(&controller, &HomeController::isConvertingOrderToInvoiceChanged, this, &SaleHeader::redraw);
    redraw();
}

QString SaleHeader::companyName() const { return m_company->text(); }
QString SaleHeader::title() const { return m_title->text(); }

void SaleHeader::redraw() {
    // With the controller gone, the header keeps what it last showed.
    if (!m_controller) {
        return;
    }
    const bool editing = m_controller->isEditing();
    const bool converting = m_controller->isConvertingOrderToInvoice();
    m_logo->setVisible(!editing);
    m_cancelEdit->setVisible(editing);
    const QString cancelLabel = converting ? QStringLiteral("Cancel Invoicing") : QStringLiteral("Cancel Edit");
    m_cancelEdit->setText(cancelLabel);
    // Set together with the text, so that a screen reader announces the label now on the button
    // and not the earlier one.
    m_cancelEdit->setAccessibleName(cancelLabel);
    // Sync, history, day close, printer and logout are out of reach during an edit, which leaves
    // the cancel button as the header's only control.
    m_buttons->setVisible(!editing);

    // Stays empty when there is no company record, when the name is only blanks, and when reading
    // throws; all three show as "N/A".
    QString name;
    try {
        if (const auto company = m_storage.offlineCompanyDetails()) {
            name = QString::fromStdString(company->name).trimmed();
        }
    } catch (const std::exception& e) {
        // An unreadable record shows as no company rather than taking the counter down.
        qCWarning(lcUi).noquote() << QStringLiteral("Company details unreadable: ") + QString::fromUtf8(e.what());
    }
    m_company->setText(name.isEmpty() ? QStringLiteral("N/A") : name);
    m_title->setText(editing ? QStringLiteral("Edit Sale (Offline)") : QStringLiteral("Sales (Offline)"));
}

// Only puts the question: the sale is untouched until "Yes" is pressed, and "No" just closes the
// sheet.
void SaleHeader::askToCancelEdit() {
    if (!m_controller) {
        return;
    }
    // Read once, when the sheet opens, so that its title and message agree with each other.
    const bool converting = m_controller->isConvertingOrderToInvoice();
    BottomAlert sheet;
    sheet.icon = QStringLiteral("dialog-warning");
    sheet.color = theme::kWarning; // a warning amber
    sheet.title = converting ? QStringLiteral("Cancel Generating Invoice") : QStringLiteral("Cancel Editing");
    sheet.message = converting ? QStringLiteral("Are you sure you want to cancel invoicing?")
                               : QStringLiteral("Are you sure you want to cancel editing?");
    sheet.cancelLabel = QStringLiteral("No");
    sheet.confirmLabel = QStringLiteral("Yes");
    // A local pointer is captured by value because naming m_dialogs inside the lambdas would
    // capture this, and the header may be gone when they run.
    Dialogs* dialogs = &m_dialogs;
    sheet.onCancel = [dialogs] { dialogs->closeBottomSheet(); };
    // The sheet outlives the header when "Yes" removes the counter, so it holds guards only.
    sheet.onConfirm = [dialogs, controller = m_controller, router = m_router] {
        // The sale is cleared first, then the sheet is closed, and the screen is popped last. A
        // missing controller or router skips only its own step, so the sheet closes in any case.
        if (controller) {
            controller->clearSaleWithoutConfirmation();
        }
        dialogs->closeBottomSheet();
        if (router) {
            router->pop();
        }
    };
    m_dialogs.showBottomSheet(std::move(sheet));
}

} // namespace kalvory
