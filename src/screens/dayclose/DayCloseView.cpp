/*
 * Builds the day-close screen once, with the cashier's actions in a scrolling column and the
 * report in a table beside it, and refreshes it from DayCloseController. Buttons and shortcuts
 * hand the typed text on unparsed; for the opening cash and the cash moves, the controller's
 * answer decides whether the fields are emptied. Changes come back through the changed() signal,
 * which runs redraw(): it reads the shift and report again, shows the boxes that fit, and refills
 * the table from nothing. Only the counted-amount fields are made later, by rebuildCounted(),
 * because they depend on the shop's payment modes.
 */
#include "screens/dayclose/DayCloseView.h"

#include "domain/AppDateFormats.h"
#include "domain/sale/DayClose.h"
#include "framework/Logging.h"
#include "framework/ServiceRegistry.h"
#include "framework/Spawn.h"
#include "screens/common/ScreenHeaderBar.h"
#include "screens/dayclose/DayCloseController.h"
#include "widgets/Dimensions.h"
#include "widgets/Theme.h"

#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kalvory {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The field sets no validator: the input hint only guides on-screen keyboards, so any text can be
// typed and reaches the controller as it stands.
QLineEdit* amountField(const QString& name, const QString& accessible, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setAccessibleName(accessible);
    field->setPlaceholderText(QStringLiteral("0.00"));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setClearButtonEnabled(true);
    return field;
}

// The label doubles as the accessible name. Qt style sheets know no @names, so the sheet has to
// pass through theme::sheet() to get its colours.
QPushButton* actionButton(const QString& label, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setObjectName(name);
    button->setAccessibleName(label);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    button->setStyleSheet(
        theme::sheet(QStringLiteral("QPushButton { background: @accent; color: white; border: none; border-radius: 6px;"
                                    " padding: 6px 14px; font-weight: 600; }"
                                    "QPushButton:focus { border: 2px solid @gold; }"
                                    "QPushButton:disabled { background: @border; }")));
    return button;
}

} // namespace

DayCloseView::DayCloseView(ServiceRegistry& registry, QWidget* parent) : QWidget(parent) {
    // redraw() and rebuildCounted() use this pointer without a null check, so the controller must
    // be registered before the view is built.
    m_controller = registry.find<DayCloseController>();
    setObjectName(QStringLiteral("dayCloseView"));
    // Without this a plain child QWidget does not paint the palette's Window colour set below.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme::kBackground);
    setPalette(palette);
    const Dimensions& dims = screenDimensions(registry);
    // Scaled from the screen's font size, cut to a whole number and then held between 13 and 17. A
    // font14() of 20 gives 16; 14 gives 11, raised to 13; 25 gives 20, lowered to 17.
    m_fontPx = qBound(13, int(dims.font14() * 0.8), 17);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    const ScreenHeaderBar bar = makeScreenHeaderBar(this, registry, QStringLiteral("dayCloseHeader"), {12, 10, 16, 10});
    auto* title = new QLabel(QStringLiteral("Day Close"), bar.frame);
    title->setObjectName(QStringLiteral("dayCloseTitle"));
    title->setAccessibleName(title->text());
    // Integer arithmetic, one and a half times the body size rounded down: 15 gives 22.
    title->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: %1px;").arg(m_fontPx * 3 / 2));
    bar.row->addWidget(title, 1);
    auto* print = new QPushButton(QStringLiteral("Print Report"), bar.frame);
    print->setObjectName(QStringLiteral("printReportButton"));
    print->setAccessibleName(print->text());
    print->setToolTip(QStringLiteral("Print the report on the receipt printer (Ctrl+P)"));
    print->setCursor(Qt::PointingHandCursor);
    print->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: white; border: 1px solid white;"
                                        " border-radius: 16px; font-weight: 600; padding: 4px 18px; }"
                                        "QPushButton:hover, QPushButton:focus { background: rgba(255,255,255,40); }"));
    bar.row->addWidget(print, 0, Qt::AlignVCenter);
    outer->addWidget(bar.frame);

    auto* body = new QHBoxLayout();
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(16);
    outer->addLayout(body, 1);

    // Left: the actions.
    auto* actions = new QWidget(this);
    actions->setObjectName(QStringLiteral("dayCloseActions"));
    auto* column = new QVBoxLayout(actions);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_status = new QLabel(actions);
    m_status->setObjectName(QStringLiteral("shiftStatus"));
    m_status->setWordWrap(true);
    m_status->setStyleSheet(QStringLiteral("font-weight: 600; font-size: %1px;").arg(m_fontPx));
    column->addWidget(m_status);

    // This box and the two after it are all built here and stay alive; redraw() only shows or
    // hides them, so text typed in a hidden box is kept.
    m_openBox = new QGroupBox(QStringLiteral("Open a shift"), actions);
    m_openBox->setObjectName(QStringLiteral("openShiftBox"));
    auto* openForm = new QFormLayout(m_openBox);
    m_openingCash = amountField(QStringLiteral("openingCashField"), QStringLiteral("Opening cash"), m_openBox);
    openForm->addRow(QStringLiteral("Opening cash"), m_openingCash);
    auto* openButton = actionButton(QStringLiteral("Open Shift"), QStringLiteral("openShiftButton"), m_openBox);
    openForm->addRow(openButton);
    column->addWidget(m_openBox);

    m_cashBox = new QGroupBox(QStringLiteral("Cash in / cash out"), actions);
    m_cashBox->setObjectName(QStringLiteral("cashMoveBox"));
    auto* cashForm = new QFormLayout(m_cashBox);
    m_moveAmount = amountField(QStringLiteral("cashMoveAmountField"), QStringLiteral("Cash amount"), m_cashBox);
    m_moveReason = new QLineEdit(m_cashBox);
    m_moveReason->setObjectName(QStringLiteral("cashMoveReasonField"));
    m_moveReason->setAccessibleName(QStringLiteral("Reason"));
    m_moveReason->setPlaceholderText(QStringLiteral("Change float, paid to supplier, ..."));
    m_moveReason->setMaxLength(120);
    cashForm->addRow(QStringLiteral("Amount"), m_moveAmount);
    cashForm->addRow(QStringLiteral("Reason"), m_moveReason);
    auto* moveButtons = new QHBoxLayout();
    auto* cashIn = actionButton(QStringLiteral("Cash In"), QStringLiteral("cashInButton"), m_cashBox);
    auto* cashOut = actionButton(QStringLiteral("Cash Out"), QStringLiteral("cashOutButton"), m_cashBox);
    moveButtons->addWidget(cashIn);
    moveButtons->addWidget(cashOut);
    cashForm->addRow(moveButtons);
    column->addWidget(m_cashBox);

    m_closeBox = new QGroupBox(QStringLiteral("Count and close"), actions);
    m_closeBox->setObjectName(QStringLiteral("closeShiftBox"));
    auto* closeColumn = new QVBoxLayout(m_closeBox);
    // Left empty here: rebuildCounted() adds one row per payment mode. The layout goes in before
    // the button, so those rows appear above Close Shift.
    m_countedForm = new QFormLayout();
    closeColumn->addLayout(m_countedForm);
    m_closeButton = actionButton(QStringLiteral("Close Shift"), QStringLiteral("closeShiftButton"), m_closeBox);
    closeColumn->addWidget(m_closeButton);
    column->addWidget(m_closeBox);
    // Takes up the spare height, so the visible boxes stay together at the top whichever of them
    // are hidden.
    column->addStretch(1);

    auto* actionsScroll = new QScrollArea(this);
    actionsScroll->setObjectName(QStringLiteral("dayCloseActionsScroll"));
    actionsScroll->setWidget(actions);
    actionsScroll->setWidgetResizable(true);
    actionsScroll->setFrameShape(QFrame::NoFrame);
    // Keeps the scroll area itself out of the Tab order, so Tab moves between the fields and
    // buttons inside it.
    actionsScroll->setFocusPolicy(Qt::NoFocus);
    actionsScroll->setMinimumWidth(340);
    actionsScroll->setMaximumWidth(420);
    body->addWidget(actionsScroll);

    // Right: the report.
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("dayCloseReport"));
    m_table->setAccessibleName(QStringLiteral("Day close report"));
    // A starting value; redraw() sets the count again for each report it shows.
    m_table->setColumnCount(5);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Otherwise Tab would step from cell to cell, and a keyboard user would have to walk the whole
    // table to leave it.
    m_table->setTabKeyNavigation(false);
    m_table->setShowGrid(false);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 5; ++c) {
        m_table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    m_table->setStyleSheet(QStringLiteral("QTableWidget { background: white; font-size: %1px; }").arg(m_fontPx));
    body->addWidget(m_table, 1);

    // The lambdas below copy this guarded pointer. It turns null if the controller is destroyed
    // before the view, and a late click or shortcut then does nothing.
    QPointer<DayCloseController> controller(m_controller);
    connect(openButton, &QPushButton::clicked, this, [this, controller] {
        // The text is cleared only on success; after a refusal it stays in the field to be
        // corrected.
        if (controller && controller->startShift(m_openingCash->text())) {
            m_openingCash->clear();
            m_moveAmount->setFocus();
        }
    });
    connect(m_openingCash, &QLineEdit::returnPressed, openButton, &QPushButton::click);
    // Shared by both buttons, which differ only in the direction passed. A refused move keeps both
    // the amount and the reason.
    const auto move = [this, controller](bool in) {
        if (controller && controller->recordCashMove(in, m_moveAmount->text(), m_moveReason->text())) {
            m_moveAmount->clear();
            m_moveReason->clear();
            m_moveAmount->setFocus();
        }
    };
    connect(cashIn, &QPushButton::clicked, this, [move] { move(true); });
    connect(cashOut, &QPushButton::clicked, this, [move] { move(false); });
    // Enter in the reason is the common case of money put in (a float); Cash Out is its own button.
    connect(m_moveAmount, &QLineEdit::returnPressed, m_moveReason, qOverload<>(&QWidget::setFocus));
    connect(m_closeButton, &QPushButton::clicked, this, [this, controller] {
        if (!controller) {
            return;
        }
        // The texts are copied out now because closeShift() waits for the cashier's confirmation
        // and goes on after this handler has returned. Blank fields are passed too: modes 1 and 2
        // holding "500" and nothing give (1, "500") and (2, "").
        std::vector<std::pair<std::int64_t, QString>> counted;
        for (const auto& [modeId, field] : m_counted) {
            counted.emplace_back(modeId, field->text());
        }
        spawn(controller->closeShift(std::move(counted)), &lcUi);
    });
    connect(print, &QPushButton::clicked, this, [controller] {
        if (controller) {
            spawn(controller->printReport(), &lcUi);
        }
    });
    auto* printKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    printKey->setContext(Qt::WindowShortcut);
    // The shortcut clicks the button instead of calling the controller, so both take the same
    // path.
    connect(printKey, &QShortcut::activated, print, &QPushButton::click);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Live only while this screen is the one shown (a hidden screen's shortcuts are off).
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [controller] {
        if (controller) {
            controller->back();
        }
    });

    // Connected before the first draw. The direct call shows what the controller already holds,
    // and later states arrive through the signal.
    connect(m_controller, &DayCloseController::changed, this, &DayCloseView::redraw);
    redraw();
}

// Makes the counted fields anew from the controller's modes, losing whatever was typed in them.
// m_counted pairs each mode id with its field, in the order shown, for the close button to read.
void DayCloseView::rebuildCounted() {
    while (m_countedForm->rowCount() > 0) {
        // removeRow() also deletes the label and field, and their Enter connections go with them.
        // The pointers in m_counted are dead from here until the clear() below, so nothing may
        // read them in between.
        m_countedForm->removeRow(0);
    }
    m_counted.clear();
    QWidget* previous = nullptr;
    for (const PaymentModeName& mode : m_controller->modes()) {
        // A name of nothing but spaces counts as missing: mode 3 is then shown as "Mode 3". Any
        // other name is shown untrimmed.
        const QString name = qs(mode.name).trimmed().isEmpty() ? QStringLiteral("Mode %1").arg(mode.id) : qs(mode.name);
        auto* field =
            amountField(QStringLiteral("countedField_%1").arg(mode.id), QStringLiteral("Counted ") + name, m_closeBox);
        field->setPlaceholderText(QStringLiteral("not counted"));
        m_countedForm->addRow(name, field);
        // Links Enter in each field to the next one: with modes 1, 2 and 3 the focus goes from 1
        // to 2, then to 3.
        if (previous) {
            connect(static_cast<QLineEdit*>(previous), &QLineEdit::returnPressed, field,
                    qOverload<>(&QWidget::setFocus));
        }
        previous = field;
        m_counted.emplace_back(mode.id, field);
    }
    // Enter in the last field only moves the focus to Close Shift and does not press it. With no
    // modes there is no field to link.
    if (previous) {
        connect(static_cast<QLineEdit*>(previous), &QLineEdit::returnPressed, m_closeButton,
                qOverload<>(&QWidget::setFocus));
    }
}

void DayCloseView::redraw() {
    const ShiftRecord* shift = m_controller->openShift();
    const DayCloseReport* report = m_controller->report();
    const std::string_view when = AppDateFormats::ddMmYyyyHhMm;
    // The shift is tested first because a report exists while a shift is open too. Only without an
    // open shift does the report's end stand for the last closing time.
    if (shift) {
        m_status->setText(QStringLiteral("Shift open since %1").arg(qs(shift->openedAt.format(when))));
    } else if (report) {
        m_status->setText(QStringLiteral("No shift open. Last shift closed %1.").arg(qs(report->until.format(when))));
    } else {
        m_status->setText(QStringLiteral("No shift open yet. Open one with the cash in the drawer."));
    }
    m_status->setAccessibleName(m_status->text());
    // Opening excludes the other two: either this box is visible, or the cash and closing boxes
    // are.
    m_openBox->setVisible(!shift);
    m_cashBox->setVisible(shift != nullptr);
    m_closeBox->setVisible(shift != nullptr);
    // A rebuild would wipe the counts being typed, so a redraw leaves the fields alone while there
    // are as many as there are modes. The first open shift finds 0 fields against, say, 3 modes
    // and builds them.
    if (shift && m_counted.size() != m_controller->modes().size()) {
        rebuildCounted();
    }

    m_table->clearContents();
    // Dropping the rows lets addRow append from row 0, and leaves the table empty when the return
    // below is taken.
    m_table->setRowCount(0);
    if (!report) {
        return;
    }
    const std::vector<ReportSection> sections = dayCloseSections(*report);
    // The tax table gains an IGST column on a day that billed another state: as many columns as
    // the widest section, never fewer than the usual five.
    std::size_t columns = 5;
    for (const ReportSection& section : sections) {
        columns = std::max(columns, section.heading.size());
    }
    // Set on every redraw, so the table also narrows again: headings of 4 and 6 cells give 6
    // columns, and a later report with at most 5 goes back to 5.
    m_table->setColumnCount(int(columns));
    // Repeated after the count changes because newly added columns start with the header's default
    // resize mode.
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < int(columns); ++c) {
        m_table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    // Appends one row. Cells beyond the column count are dropped, and a short row leaves its
    // remaining columns without items. The first column is left-aligned as the label, the others
    // right-aligned so that figures line up.
    const auto addRow = [this, columns](const std::vector<std::string>& cells, bool bold, bool heading) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        for (std::size_t c = 0; c < cells.size() && c < columns; ++c) {
            auto* item = new QTableWidgetItem(qs(cells[c]));
            QFont font = item->font();
            font.setBold(bold);
            item->setFont(font);
            item->setTextAlignment(c == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter));
            if (heading) {
                item->setBackground(theme::kAccentTint);
            }
            // The table takes ownership of the item here and deletes it when its row is removed.
            m_table->setItem(row, int(c), item);
        }
    };
    for (const ReportSection& section : sections) {
        // The `heading` flag marks this title row, not the row of column headings below, which is
        // bold but untinted. With a single cell, only the first column gets the tint.
        addRow({section.title}, true, true);
        if (!section.heading.empty()) {
            addRow(section.heading, true, false);
        }
        for (const auto& cells : section.rows) {
            addRow(cells, false, false);
        }
    }
    // Done once after all rows are in, since the heights are measured from the cells' contents.
    m_table->resizeRowsToContents();
}

} // namespace kalvory
