/*
 * Lays out the settings page in its constructor: a header, then a scrolling column of cards for
 * printer, paper, receipts, customer display, scale labels, database and server. Clicks call the
 * SettingsController found in the registry, and its signals run small lambdas that bring the
 * affected card up to date. The database status line is refreshed by redraw() instead, on
 * redrawRequested. Controller methods that are coroutines are started with spawn(), after a
 * QPointer has shown that the controller still exists.
 */
#include "screens/settings/SettingsView.h"

#include "framework/Logging.h"
#include "framework/Router.h"
#include "framework/ServiceRegistry.h"
#include "framework/Spawn.h"
#include "screens/common/BusyCircle.h"
#include "screens/common/LeaveOnEscape.h"
#include "screens/common/ScreenHeaderBar.h"
#include "screens/login/ServerAddressController.h"
#include "screens/login/ServerAddressSection.h"
#include "screens/settings/CustomerDisplaySection.h"
#include "screens/settings/ReceiptSettingsSection.h"
#include "screens/settings/ScaleLabelSettingsSection.h"
#include "screens/settings/SettingsCards.h"
#include "screens/settings/SettingsController.h"
#include "widgets/Buttons.h"
#include "widgets/Dimensions.h"
#include "widgets/FieldBinding.h"
#include "widgets/Theme.h"

#include <QCoro/QCoroTask>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QSignalBlocker>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kalvory {

namespace {

const QColor& kGrey = theme::kMutedText;

} // namespace

SettingsView::SettingsView(ServiceRegistry& registry, QWidget* parent) : QWidget(parent) {
    // SettingsBinding::dependencies() has to run before this view is built: this lookup and the
    // one for ServerAddressController further down rely on what it registers.
    m_controller = registry.find<SettingsController>();
    SettingsController* controller = m_controller;
    setObjectName(QStringLiteral("settingsView"));
    // A child QWidget fills itself with its palette's Window colour only when this is on; the
    // scrolled page below is set up the same way.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme::kBackground);
    setPalette(palette);

    const Dimensions& dims = screenDimensions(registry);
    // The font size is cut to whole pixels and is at least 13; controls are three times as high,
    // but at least 40. A font14() of 15.8 gives 15 and 45, while 12 gives 13 and, because 39 is
    // too low, 40.
    const int fontPx = qMax(13, int(dims.font14()));
    const int controlHeight = qMax(40, fontPx * 3);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header bar.
    const ScreenHeaderBar bar = makeScreenHeaderBar(this, registry, QStringLiteral("settingsHeader"), {12, 12, 20, 12});
    QFrame* header = bar.frame;
    QHBoxLayout* headerRow = bar.row;
    auto* title = new CustomText(QStringLiteral("Settings"), fontPx * 1.4, header, Qt::white, QFont::Bold);
    title->setObjectName(QStringLiteral("settingsTitle"));
    headerRow->addWidget(title, 1);
    outer->addWidget(header);

    // Content, at most 900 wide, centred, scrollable.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    // Makes the page follow the width of the viewport, which the centring below depends on;
    // otherwise it would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    page->setAutoFillBackground(true);
    page->setPalette(palette);
    scroll->setWidget(page);
    auto* pageRow = new QHBoxLayout(page);
    pageRow->setContentsMargins(20, 20, 20, 20);
    auto* content = new QWidget(page);
    content->setObjectName(QStringLiteral("settingsContent"));
    content->setMaximumWidth(900);
    // Stretch factors of 1, 1000 and 1 give the content nearly all the width until it reaches 900,
    // and the rest is split between the sides. A page 1280 wide has 1240 inside its margins, which
    // leaves about 170 on each side.
    pageRow->addStretch(1);
    pageRow->addWidget(content, 1000, Qt::AlignTop);
    pageRow->addStretch(1);
    outer->addWidget(scroll, 1);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // PRINTER
    column->addWidget(settingsSectionTitle(QStringLiteral("PRINTER"), fontPx, content));
    auto* printerCard = settingsCard(content, QStringLiteral("printerCard"));
    auto* printerRow = new QHBoxLayout(printerCard);
    printerRow->setContentsMargins(20, 14, 20, 14);
    printerRow->setSpacing(14);
    auto* printerIcon = new QLabel(printerCard);
    printerIcon->setPixmap(theme::tintedIcon(QStringLiteral("printer-symbolic"), theme::kAccent, 24).pixmap(24, 24));
    printerIcon->setFixedSize(24, 24);
    printerRow->addWidget(printerIcon);
    // Kept as a member because resizeEvent() limits its width and showPrinter rewrites its text
    // and colour.
    m_printerName = new CustomText(controller->printerName(), fontPx * 1.1, printerCard, Qt::black, QFont::DemiBold);
    m_printerName->setObjectName(QStringLiteral("printerName"));
    m_printerName->setTextInteractionFlags(Qt::NoTextInteraction);
    auto* printerText = new QVBoxLayout;
    printerText->setSpacing(2);
    printerText->addWidget(m_printerName);
    auto* printerFailed = new CustomText(QStringLiteral("Its last print failed: receipts ask for a printer until it "
                                                        "is chosen again."),
                                         fontPx * 0.9, printerCard, theme::kError, QFont::Normal);
    printerFailed->setObjectName(QStringLiteral("printerFailed"));
    printerFailed->setAccessibleName(printerFailed->text());
    printerFailed->setWordWrap(true);
    printerText->addWidget(printerFailed);
    printerRow->addLayout(printerText);
    printerRow->addStretch(1);
    // Created without a text; showPrinter supplies it together with the accessible name.
    auto* disconnect =
        new CustomOutlinedButton(QString(), QSize(fontPx * 10, controlHeight), 10, printerCard, theme::kError);
    disconnect->setObjectName(QStringLiteral("printerButton"));
    auto* choose =
        new CustomOutlinedButton(QStringLiteral("Choose Printer"), QSize(fontPx * 10, controlHeight), 10, printerCard);
    choose->setObjectName(QStringLiteral("choosePrinterButton"));
    choose->setToolTip(QStringLiteral("Choose the receipt printer"));
    printerRow->addWidget(disconnect);
    printerRow->addWidget(choose);
    // With no printer remembered there is nothing to disconnect: the row says so and offers the
    // choice instead of a red button that does nothing.
    const auto showPrinter = [this, disconnect, choose, printerFailed, controller] {
        const bool remembered = controller->hasPrinter();
        const QString name = remembered ? controller->printerName() : QStringLiteral("No printer chosen");
        m_printerName->setText(name);
        m_printerName->setAccessibleName(name);
        QPalette p = m_printerName->palette();
        p.setColor(QPalette::WindowText, remembered ? QColor(Qt::black) : kGrey);
        m_printerName->setPalette(p);
        disconnect->setText(QStringLiteral("Disconnect"));
        disconnect->setAccessibleName(disconnect->text());
        // One of the two buttons is visible at a time. The choice stays disabled when the
        // controller was given no printer facility and dialogs.
        disconnect->setVisible(remembered);
        choose->setVisible(!remembered);
        choose->setEnabled(controller->canChoosePrinter());
        printerFailed->setVisible(controller->printerFailed());
    };
    // Run once for the first state, because the controller may have read its printer before the
    // connections below exist.
    showPrinter();
    // The button is the context object, so the slot is disconnected together with the widgets it
    // touches, even if the controller lives on.
    connect(controller, &SettingsController::printerNameChanged, disconnect, showPrinter);
    connect(controller, &SettingsController::savedPrinterChanged, disconnect, showPrinter);
    connect(disconnect, &QPushButton::clicked, controller, &SettingsController::removePrinter);
    QPointer<SettingsController> chooser(controller);
    // choosePrinter() is a coroutine, so it goes through spawn() instead of being connected
    // directly as removePrinter() is.
    connect(choose, &QPushButton::clicked, controller, [chooser] {
        if (chooser) {
            spawn(chooser->choosePrinter(), &lcUi);
        }
    });
    column->addWidget(printerCard);

    // The remembered printer's paper, and the mark on reprints.
    auto* paperCard = settingsCard(content, QStringLiteral("printerPaperCard"));
    auto* paperRow = new QHBoxLayout(paperCard);
    paperRow->setContentsMargins(20, 10, 20, 10);
    paperRow->setSpacing(14);
    auto* paperLabel = new CustomText(QStringLiteral("Paper"), fontPx, paperCard, Qt::black, QFont::Normal);
    paperRow->addWidget(paperLabel);
    auto* paper = new QComboBox(paperCard);
    paper->setObjectName(QStringLiteral("paperWidth"));
    paper->setAccessibleName(QStringLiteral("Paper"));
    // The item data carries the dots per line, which is the value read from and passed to the
    // controller; the texts are there for the reader only.
    paper->addItem(QStringLiteral("80 mm (576 dots per line)"), 576);
    paper->addItem(QStringLiteral("80 mm (512 dots per line)"), 512);
    paper->addItem(QStringLiteral("58 mm (384 dots per line)"), 384);
    paperLabel->setBuddy(paper);
    paperRow->addWidget(paper);
    paperRow->addStretch(1);
    auto* marks = new QCheckBox(QStringLiteral("Mark reprints DUPLICATE / CANCELLED"), paperCard);
    marks->setObjectName(QStringLiteral("reprintMarks"));
    marks->setAccessibleName(marks->text());
    // Set before toggled is connected further down, so showing the stored value does not write it
    // back.
    marks->setChecked(controller->reprintMarks());
    paperRow->addWidget(marks);
    const auto showPaper = [paper, controller] {
        const int dots = controller->paperDots();
        QSignalBlocker quiet(paper);
        // Zero dots means that no printer is remembered: the box is disabled and falls back to the
        // 576 entry. For a width that is not in the list findData() gives -1 and the selection
        // stays as it was.
        paper->setEnabled(dots > 0);
        const int at = paper->findData(dots > 0 ? dots : 576);
        if (at >= 0) {
            paper->setCurrentIndex(at);
        }
    };
    showPaper();
    // The paper belongs to the printer, so a change of printer reads it again.
    connect(controller, &SettingsController::printerNameChanged, paper, showPaper);
    connect(controller, &SettingsController::savedPrinterChanged, paper, showPaper);
    // activated is sent for a user's choice only, so the setCurrentIndex() call in showPaper never
    // stores a width.
    connect(paper, &QComboBox::activated, controller,
            [paper, controller](int index) { controller->setPaperDots(paper->itemData(index).toInt()); });
    connect(marks, &QCheckBox::toggled, controller, &SettingsController::setReprintMarks);
    column->addWidget(paperCard);
    column->addSpacing(8);

    // RECEIPT and UPI
    column->addWidget(new ReceiptSettingsSection(*controller, fontPx, content));
    column->addWidget(new CustomerDisplaySection(*controller, fontPx, content));
    column->addSpacing(8);

    // SCALE LABELS
    column->addWidget(new ScaleLabelSettingsSection(*controller, fontPx, content));
    column->addSpacing(8);

    // DATABASE
    column->addWidget(settingsSectionTitle(QStringLiteral("DATABASE"), fontPx, content));
    auto* databaseCard = settingsCard(content, QStringLiteral("databaseCard"));
    auto* databaseColumn = new QVBoxLayout(databaseCard);
    databaseColumn->setContentsMargins(20, 16, 20, 16);
    databaseColumn->setSpacing(10);
    auto* pathLabel = new CustomText(QStringLiteral("Database Path"), fontPx, databaseCard, theme::kDarkGrey);
    pathLabel->setObjectName(QStringLiteral("databasePathLabel"));
    databaseColumn->addWidget(pathLabel);
    auto* path = new QLineEdit(databaseCard);
    path->setObjectName(QStringLiteral("databasePathField"));
    path->setAccessibleName(QStringLiteral("Database Path"));
    path->setMinimumHeight(controlHeight);
    QFont pf = path->font();
    pf.setPixelSize(fontPx);
    path->setFont(pf);
    theme::styleField(path, "form");
    pathLabel->setBuddy(path);
    // Test and Save read databasePathController and not this widget, so the binding is what
    // carries the typed path to them, and what empties the field after a reset.
    bindLineEdit(controller->databasePathController, *path);
    databaseColumn->addWidget(path);
    m_pathField = path;

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    auto* test = new CustomElevatedButton(QStringLiteral("Test Connection"), QSize(0, controlHeight), 10, databaseCard);
    test->setObjectName(QStringLiteral("testConnectionButton"));
    const QIcon testIcon = theme::tintedIcon(QStringLiteral("network-server-symbolic"), Qt::white, 18);
    test->setIcon(testIcon);
    // A child of the button itself and in no layout, so showTesting has to place it by hand.
    auto* testSpinner = new BusyCircle(18, Qt::white, test);
    testSpinner->setObjectName(QStringLiteral("testProgress"));
    testSpinner->hide();
    const auto showTesting = [test, testSpinner, testIcon](bool testing) {
        test->setEnabled(!testing);
        // The indicator takes the icon's place; blank space keeps the label where it was.
        test->setIcon(testing ? QIcon() : testIcon);
        test->setText(testing ? QStringLiteral("      Test Connection") : QStringLiteral("Test Connection"));
        // Placed again each time because the button's height can have changed: a button 45 high
        // and a circle 18 high give y = 13, the half of 27 rounded down.
        testSpinner->move(14, (test->height() - testSpinner->height()) / 2);
        testSpinner->setVisible(testing);
    };
    connect(controller, &SettingsController::testingChanged, test, showTesting);
    // Shared by the Test and Save buttons and by the Escape handling at the end; each of them
    // copes with a null pointer.
    QPointer<SettingsController> guarded(controller);
    connect(test, &QPushButton::clicked, controller, [guarded] {
        if (guarded) {
            spawn(guarded->testDatabasePath(), &lcUi); // the controller guards its own steps
        }
    });
    // Test and Save both have a stretch of 1 and take up the width left beside the square reset
    // button.
    buttons->addWidget(test, 1);

    auto* save = new CustomElevatedButton(QStringLiteral("Save"), QSize(0, controlHeight), 10, databaseCard);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setIcon(theme::tintedIcon(QStringLiteral("document-save-symbolic"), Qt::white, 18));
    connect(save, &QPushButton::clicked, controller, [guarded] {
        if (guarded) {
            // The button stays enabled during a save; the controller's own m_saving flag turns a
            // second press away.
            spawn(guarded->saveDatabasePath(), &lcUi);
        }
    });
    buttons->addWidget(save, 1);

    auto* reset = new QToolButton(databaseCard);
    reset->setObjectName(QStringLiteral("resetButton"));
    reset->setToolTip(QStringLiteral("Reset to local database"));
    reset->setAccessibleName(QStringLiteral("Reset to local database"));
    reset->setIcon(theme::tintedIcon(QStringLiteral("edit-undo-symbolic"), theme::kAccent, 22));
    reset->setIconSize(QSize(22, 22));
    reset->setFixedSize(controlHeight, controlHeight);
    reset->setCursor(Qt::PointingHandCursor);
    // A QToolButton takes focus by Tab only unless told otherwise; this adds focus by click.
    reset->setFocusPolicy(Qt::StrongFocus);
    // A styled border replaces the native frame, so the focus rule is what shows the keyboard user
    // where the focus is. %1, the accent colour, serves both borders, and %2 is the tint under the
    // pointer.
    reset->setStyleSheet(QStringLiteral("QToolButton { background: white; border: 1px solid %1; border-radius: 10px; }"
                                        "QToolButton:hover { background: %2; }"
                                        "QToolButton:focus { border: 2px solid %1; }")
                             .arg(theme::css(theme::kAccent), theme::css(theme::kAccentTint)));
    // resetDatabasePath() is an ordinary method and not a coroutine, so it is connected directly,
    // without spawn().
    connect(reset, &QToolButton::clicked, controller, &SettingsController::resetDatabasePath);
    buttons->addWidget(reset);
    databaseColumn->addLayout(buttons);

    // Left empty here; redraw() fills in text and colour before the constructor ends.
    m_status = new CustomText(QString(), fontPx * 0.95, databaseCard, kGrey, QFont::DemiBold);
    m_status->setObjectName(QStringLiteral("databaseStatus"));
    databaseColumn->addWidget(m_status);
    column->addWidget(databaseCard);
    column->addSpacing(8);

    // SERVER
    column->addWidget(settingsSectionTitle(QStringLiteral("SERVER"), fontPx, content));
    auto* serverCard = settingsCard(content, QStringLiteral("serverCard"));
    auto* serverColumn = new QVBoxLayout(serverCard);
    serverColumn->setContentsMargins(20, 16, 20, 16);
    serverColumn->addWidget(
        new ServerAddressSection(*registry.find<ServerAddressController>(), fontPx, false, serverCard));
    column->addWidget(serverCard);
    column->addStretch(1);

    connect(controller, &SettingsController::redrawRequested, this, &SettingsView::redraw);
    // Called once directly, since the status line would otherwise stay blank until the first
    // redrawRequested.
    redraw();
    // Saving a location closes the database and restarts on the new one: the counter must not be
    // worked meanwhile.
    leaveOnEscape(*this, registry, [guarded] {
        return guarded && guarded->isSaving()
                   ? QStringLiteral("The application is restarting on the new database location.")
                   : QString();
    });
    // No focus proxy: a proxy makes the view itself a tab stop that leads back to the path field,
    // so Tab never reached the controls above it (the printer's, the header's).
}

// An empty configured path stands for the default file and is shown in grey, a stored one in the
// accent colour. Typing in the field does not change that path, so an unsaved edit leaves the line
// as it is.
void SettingsView::redraw() {
    // The status line shows what is stored as of this redraw, not what is being typed.
    const bool configured = !m_controller->configuredDatabasePath().isEmpty();
    const QString text =
        configured ? QStringLiteral("Using configured database") : QStringLiteral("Using local database");
    m_status->setText(text);
    // Set along with the text, so that a screen reader is not left with the earlier state.
    m_status->setAccessibleName(text);
    QPalette p = m_status->palette();
    p.setColor(QPalette::WindowText, configured ? theme::kAccent : kGrey);
    m_status->setPalette(p);
}

// Worked out anew at each resize: a window 1001 wide allows the name 500, and qMax() keeps the
// limit at 1 or more for a window with hardly any width.
void SettingsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The printer's name takes at most half the window's width.
    m_printerName->setMaximumWidth(qMax(1, window()->width() / 2));
}

// Does the work of a focus proxy without making the view a tab stop. The reason is passed on
// because a QLineEdit acts on it: focus that comes by Tab selects its text.
void SettingsView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_pathField->setFocus(event->reason()); // the screen given focus as a whole: its first field
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A later show brings the cursor back to the path field as well. OtherFocusReason places it
    // there without selecting the text as Tab would.
    if (!m_pathField->hasFocus()) {
        m_pathField->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace kalvory
