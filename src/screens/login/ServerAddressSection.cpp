/*
 * Draws the server address block: an optional toggle line above a panel with the field, a Test
 * button, a Save button where editing is allowed, and a status line. It keeps no copy of the
 * address or the status but redraws both from the controller, showStatus() after a status change
 * and showToggle() for the address in use. Clicks go to the controller's test() and save(), whose
 * outcome returns through its signals. Opening and closing the panel goes through setExpanded(),
 * which keeps the toggle in step.
 */
#include "screens/login/ServerAddressSection.h"

#include "framework/Logging.h"
#include "framework/Spawn.h"
#include "screens/common/BusyCircle.h"
#include "screens/login/ServerAddressController.h"
#include "widgets/Buttons.h"
#include "widgets/FieldBinding.h"
#include "widgets/Theme.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kalvory {

ServerAddressSection::ServerAddressSection(ServerAddressController& controller, int fontPx, bool collapsible,
                                           QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("serverSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // At least 36 px: a 16 px font gives 41.6, cut to 41, while 13 px would give 33 and is raised
    // to 36.
    const int controlHeight = qMax(36, int(fontPx * 2.6));

    // A section that cannot collapse has no toggle, so code outside this block has to test
    // m_toggle before using it.
    if (collapsible) {
        m_toggle = new QToolButton(this);
        m_toggle->setObjectName(QStringLiteral("serverToggle"));
        m_toggle->setAccessibleName(QStringLiteral("Server"));
        m_toggle->setCheckable(true);
        m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_toggle->setFocusPolicy(Qt::StrongFocus);
        m_toggle->setCursor(Qt::PointingHandCursor);
        m_toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont tf = m_toggle->font();
        tf.setPixelSize(qMax(12, int(fontPx * 0.85)));
        m_toggle->setFont(tf);
        // The border is removed, so keyboard focus is shown by the accent colour and an underline
        // instead.
        m_toggle->setStyleSheet(
            QStringLiteral("QToolButton { border: none; color: %1; text-align: left; padding: 4px 0; }"
                           "QToolButton:focus { color: %2; text-decoration: underline; }")
                .arg(theme::css(theme::kDarkGrey), theme::css(theme::kAccent)));
        column->addWidget(m_toggle);
    }

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("serverPanel"));
    auto* panel = new QVBoxLayout(m_panel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(6);

    auto* label = new CustomText(QStringLiteral("Server"), qMax(13, int(fontPx * 0.9)), m_panel, theme::kDarkGrey);
    label->setObjectName(QStringLiteral("serverLabel"));
    panel->addWidget(label);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    m_field = new QLineEdit(m_panel);
    m_field->setObjectName(QStringLiteral("serverField"));
    m_field->setAccessibleName(QStringLiteral("Server"));
    m_field->setPlaceholderText(QStringLiteral("https://erp.example.in/api/"));
    m_field->setMinimumHeight(controlHeight);
    QFont ff = m_field->font();
    ff.setPixelSize(qMax(13, int(fontPx * 0.9)));
    m_field->setFont(ff);
    theme::styleField(m_field, "form");
    label->setBuddy(m_field);
    bindLineEdit(controller.addressController, *m_field);
    row->addWidget(m_field, 1);

    auto* test = new CustomOutlinedButton(QStringLiteral("Test"), QSize(fontPx * 5, controlHeight), 8, m_panel);
    test->setObjectName(QStringLiteral("serverTestButton"));
    auto* spinner = new BusyCircle(16, theme::kAccent, test);
    spinner->setObjectName(QStringLiteral("serverTestProgress"));
    spinner->hide();
    row->addWidget(test);
    // Decided once, at construction. Without Save, Return in the field is not connected either, so
    // a read-only address offers no way to save from here.
    CustomElevatedButton* save = nullptr;
    if (controller.isEditable()) {
        save = new CustomElevatedButton(QStringLiteral("Save"), QSize(fontPx * 5, controlHeight), 8, m_panel);
        save->setObjectName(QStringLiteral("serverSaveButton"));
        row->addWidget(save);
    }
    panel->addLayout(row);

    m_status = new CustomText(QString(), qMax(12, int(fontPx * 0.8)), m_panel, theme::kDarkGrey, QFont::Normal);
    m_status->setObjectName(QStringLiteral("serverStatus"));
    m_status->setWordWrap(true);
    panel->addWidget(m_status);
    column->addWidget(m_panel);

    QPointer<ServerAddressController> guarded(&controller);
    // test() is a coroutine and has to be started through spawn(), unlike save(), which is
    // connected directly.
    connect(test, &QPushButton::clicked, &controller, [guarded] {
        if (guarded) {
            spawn(guarded->test(), &lcUi); // the controller guards its own steps
        }
    });
    // The disabled button keeps a second check from being started here. The spinner lies in no
    // layout and is centred on each change, as the button's width is known only after layout: 80
    // wide with a spinner of 16 gives x = 32.
    connect(&controller, &ServerAddressController::checkingChanged, test, [test, spinner](bool checking) {
        test->setEnabled(!checking);
        test->setText(checking ? QString() : QStringLiteral("Test"));
        spinner->move((test->width() - spinner->width()) / 2, (test->height() - spinner->height()) / 2);
        spinner->setVisible(checking);
    });
    // The result of save() is dropped by the connection; the user learns it from the status line.
    if (save) {
        connect(save, &QPushButton::clicked, &controller, &ServerAddressController::save);
        connect(m_field, &QLineEdit::returnPressed, &controller, &ServerAddressController::save);
    }
    connect(&controller, &ServerAddressController::statusChanged, this, &ServerAddressSection::showStatus);
    // Typing alone does not change the toggle's text, which names the address in use and not the
    // one in the field.
    connect(&controller.addressController, &TextField::textChanged, this, &ServerAddressSection::showToggle);
    // The panel is opened first, because a field in a hidden panel cannot take the keyboard at
    // once. Selecting the text lets the next key replace the refused address.
    connect(&controller, &ServerAddressController::attentionRequested, this, [this] {
        setExpanded(true);
        m_field->setFocus(Qt::OtherFocusReason);
        m_field->selectAll();
    });
    if (m_toggle) {
        connect(m_toggle, &QToolButton::toggled, this, &ServerAddressSection::setExpanded);
    }

    // The controller set its first status in its constructor, before this section could listen, so
    // it is fetched here.
    showStatus();
    // Collapsed once an address is in use; open while the shop still has to give one.
    setExpanded(!collapsible || controller.needsAddress());
    // On a first start without an address the section is open and asks for the keyboard. With an
    // address given by option it starts collapsed and does not ask.
    m_askOnShow = collapsible && controller.needsAddress() && controller.isEditable();
}

void ServerAddressSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_askOnShow) {
        return;
    }
    // Cleared before the focus is requested, so only the first show takes the keyboard and a later
    // one leaves it where it is. The field is the timer's context: if it is destroyed first, the
    // call is dropped.
    m_askOnShow = false;
    // After the screen has settled, whatever took the keyboard while it was shown.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::OtherFocusReason); });
}

// Tests isHidden() and not isVisible(), which would be false for an open panel until the whole
// screen is shown and would give the wrong arrow during construction.
bool ServerAddressSection::isExpanded() const { return !m_panel->isHidden(); }

// Called by code and by the toggle's own signal. The blocker keeps setChecked() from emitting
// toggled and entering this method again. The panel changes first because showToggle() picks the
// arrow from its state.
void ServerAddressSection::setExpanded(bool expanded) {
    m_panel->setVisible(expanded);
    if (m_toggle) {
        const QSignalBlocker quiet(m_toggle);
        m_toggle->setChecked(expanded);
        showToggle();
    }
}

void ServerAddressSection::showToggle() {
    if (!m_toggle) {
        return;
    }
    const QString address = m_controller.activeAddress();
    const QString arrow = isExpanded() ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8");
    // Both values are filled in together, so a percent sequence inside the address is not taken
    // for a placeholder. Collapsed with no address, the line is a right-pointing arrow and
    // "Server: not set".
    m_toggle->setText(address.isEmpty() ? QStringLiteral("%1  Server: not set").arg(arrow)
                                        : QStringLiteral("%1  Server: %2").arg(arrow, address));
    // Gives assistive tools the address without the arrow, which only has meaning on screen.
    m_toggle->setAccessibleDescription(address.isEmpty() ? QStringLiteral("not set") : address);
}

void ServerAddressSection::showStatus() {
    const QString text = m_controller.status();
    m_status->setText(text);
    m_status->setAccessibleName(text);
    // An empty status is hidden so that it leaves no blank line in the panel.
    m_status->setVisible(!text.isEmpty());
    QPalette p = m_status->palette();
    const auto tone = m_controller.tone();
    p.setColor(QPalette::WindowText, tone == ServerAddressController::Tone::Good  ? theme::kSuccess
                                     : tone == ServerAddressController::Tone::Bad ? theme::kError
                                                                                  : theme::kDarkGrey);
    m_status->setPalette(p);
    // A successful save() reports through the status, so this is also where the toggle picks up
    // the new address.
    showToggle();
}

} // namespace kalvory
