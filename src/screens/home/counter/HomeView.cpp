#include "screens/home/counter/HomeView.h"

#include "framework/Dialogs.h"
#include "framework/Router.h"
#include "framework/ServiceRegistry.h"
#include "screens/home/counter/HomeController.h"
#include "screens/home/payment/PayemntDialog.h"
#include "screens/home/counter/SaleHeader.h"
#include "screens/home/counter/SaleInputSection.h"
#include "screens/home/cart/SaleItemsTable.h"
#include "screens/home/counter/SaleSummary.h"
#include "screens/home/display/CustomerDisplay.h"
#include "storage/LocalStorageService.h"
#include "widgets/Buttons.h"
#include "widgets/Theme.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QDialog>
#include <QFrame>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace kalvory {

HomeView::HomeView(ServiceRegistry& registry, QWidget* parent)
    : HomeView(Parts{*registry.find<HomeController>(), *registry.find<Router>(), *registry.find<Dialogs>(),
                     *registry.find<LocalStorageService>()},
               parent) {}

HomeView::HomeView(Parts parts, QWidget* parent) : QWidget(parent), m_controller(&parts.controller) {
    HomeController& controller = parts.controller;
    setObjectName(QStringLiteral("homeView"));
    pressButtonsOnEnter(*this);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme::kBackground);
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new SaleHeader(controller, parts.storage, parts.router, parts.dialogs, this);
    column->addWidget(m_header);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(20, 16, 20, 16);
    body->setSpacing(14);
    column->addLayout(body, 1);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("saleCard"));
    card->setStyleSheet(theme::sheet(
        QStringLiteral("QFrame#saleCard { background: white; border: 1px solid @border; border-radius: 14px; }")));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(18, 14, 18, 14);
    cardColumn->setSpacing(12);
    m_input = new SaleInputSection(controller, parts.router, card);
    cardColumn->addWidget(m_input);
    auto* divider = new QFrame(card);
    divider->setObjectName(QStringLiteral("saleCardDivider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(theme::sheet(QStringLiteral("background: @border; border: none;")));
    cardColumn->addWidget(divider);
    m_table = new SaleItemsTable(controller, controller.useBatch(), card);
    cardColumn->addWidget(m_table, 1);
    body->addWidget(card, 1);

    m_summary = new SaleSummary(controller, this);
    body->addWidget(m_summary);

    connect(m_table, &SaleItemsTable::rowsChanged, this, &HomeView::orderTabStops);
    orderTabStops();

    // The counter's own keys, as actions of the screen so that F1 lists them. The counter's key
    // handler decides what each does (it also serves them inside the payment dialog, where these
    // actions are not live): an action only hands it the key.
    struct CounterKey {
        QKeySequence keys;
        const char* text;
        const char* name;
    };
    static const CounterKey keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_S), "Payment: open it, or save the bill when it is open", "paymentAction"},
        {QKeySequence(Qt::CTRL | Qt::Key_P), "Save && Print (in the payment dialog)", "savePrintAction"},
    };
    QPointer<HomeController> guarded(&controller);
    for (const CounterKey& key : keys) {
        auto* action = new QAction(QString::fromUtf8(key.text), this);
        action->setObjectName(QString::fromLatin1(key.name));
        action->setShortcut(key.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setAutoRepeat(false); // the handler takes key presses, not their repeats
        const QKeyCombination combination = key.keys[0];
        connect(action, &QAction::triggered, this, [guarded, combination] {
            if (guarded) {
                guarded->_handleKey(QKeyEvent(QEvent::KeyPress, combination.key(), combination.keyboardModifiers()));
            }
        });
        addAction(action);
    }

    connect(&controller, &HomeController::paymentDialogRequested, this, &HomeView::presentPaymentDialog);
    connect(&controller, &HomeController::paymentDialogCloseRequested, this, [this] {
        if (m_paymentDialog) {
            m_paymentDialog->reject();
        }
    });
    // The bill as the customer sees it, on a second screen when the shop has one.
    new CustomerDisplay(controller, parts.storage, *this);
}

namespace {
// The controls under `section` that Tab stops at, in the order the focus chain has them now.
QList<QWidget*> stopsIn(QWidget* section) {
    QList<QWidget*> stops;
    for (QWidget* w = section->nextInFocusChain(); w && w != section; w = w->nextInFocusChain()) {
        if (section->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) {
            stops.append(w);
        }
    }
    return stops;
}
} // namespace

void HomeView::orderTabStops() {
    QList<QWidget*> order;
    order << m_input->barcodeField() << m_input->itemCodeField() << m_input->itemDropdownButton();
    order += m_table->tabStops();
    order << m_summary->discountPercentField() << m_summary->discountAmountField() << m_summary->saveButton();
    for (QWidget* section : {static_cast<QWidget*>(m_input), static_cast<QWidget*>(m_header)}) {
        for (QWidget* stop : stopsIn(section)) {
            if (!order.contains(stop)) {
                order.append(stop);
            }
        }
    }
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        QWidget::setTabOrder(order[i], order[i + 1]);
    }
}

HomeView::~HomeView() {
    // A dialog that goes with the screen never reports its end itself.
    if (m_paymentDialog) {
        m_paymentDialog->disconnect(this);
        if (m_controller) {
            m_controller->onPaymentDialogClosed();
        }
    }
}

QDialog* HomeView::paymentDialog() const { return m_paymentDialog.data(); }

bool HomeView::holdsKeyboard() const {
    // Of two counters stacked on each other, only the one whose input row was registered last acts.
    return m_controller && !m_controller->inputFocuses().isEmpty() &&
           m_controller->inputFocuses().last() == m_input->focusSet();
}

void HomeView::presentPaymentDialog(const std::vector<Ledger>& modes) {
    if (!m_controller || !holdsKeyboard()) {
        return;
    }
    if (m_paymentDialog) { // one at a time
        return;
    }
    auto* dialog = new PayemntDialog(*m_controller, modes, this);
    m_paymentDialog = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_controller) {
            m_controller->onPaymentDialogClosed();
        }
        dialog->deleteLater();
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

// Back from the sync, history or settings screen: the company may have arrived with a sync, and
// the next scan must land in the barcode field without reaching for the mouse.
void HomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous() || !m_controller) {
        return;
    }
    m_header->redraw();
    // After the screen that covered the counter is gone, so that the focus set in charge is ours.
    QTimer::singleShot(0, m_controller, [controller = m_controller] {
        if (controller) {
            controller->onReady();
        }
    });
}

void HomeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The header takes 11 % of the window's height.
    const int windowHeight = window() ? window()->height() : height();
    m_header->setFixedHeight(qMax(64, windowHeight * 11 / 100));
}

} // namespace kalvory
