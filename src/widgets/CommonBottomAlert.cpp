/*
 * Covers a window with a dimmed sheet whose card sits at the bottom edge and asks for confirm or
 * cancel. The constructor builds the whole sheet, shows it and takes the keyboard focus. From then
 * on an event filter keeps it as large as the window, and clicks and Escape are forwarded to the
 * callbacks in the alert. Nothing here hides or deletes the sheet, so that is left to the
 * callbacks or the owner.
 */
#include "widgets/CommonBottomAlert.h"

#include "widgets/Buttons.h"
#include "widgets/Dimensions.h"
#include "widgets/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace kalvory {

CommonBottomAlert::CommonBottomAlert(BottomAlert alert, const Dimensions& dimensions, QWidget& window)
    : QWidget(&window), m_alert(std::move(alert)), m_window(window) {
    pressButtonsOnEnter(*this);
    setObjectName(QStringLiteral("bottomSheet"));
    setAccessibleName(m_alert.title);
    // A QWidget subclass does not paint a style sheet background without this attribute, and the
    // dimming would be missing.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#bottomSheet { background: rgba(0, 0, 0, 0.35); }"
                                 "QFrame#bottomSheetCard { background: white; border-top-left-radius: %1px;"
                                 " border-top-right-radius: %1px; }")
                      .arg(int(dimensions.radius20())));

    const double h = dimensions.screenHeight();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The stretch takes all spare height above the card and so holds it at the bottom.
    outer->addStretch(1);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("bottomSheetCard"));
    outer->addWidget(card);

    auto* layout = new QVBoxLayout(card);
    // The side margins also follow the screen height: 800 gives 32 px left and right, 24 px above
    // and below.
    layout->setContentsMargins(int(h * 0.04), int(h * 0.03), int(h * 0.04), int(h * 0.03));
    layout->setSpacing(0);

    const int iconSize = int(dimensions.iconSize24() * 2.5);
    auto* icon = new QLabel(card);
    // The label is 24 px larger than the icon and its corner radius is half its side, which makes
    // the halo a circle: an iconSize24() of 24 gives a 60 px icon in an 84 px label with radius
    // 42.
    icon->setFixedSize(iconSize + 24, iconSize + 24);
    icon->setAlignment(Qt::AlignCenter);
    QColor halo = m_alert.color;
    halo.setAlphaF(0.10);
    icon->setStyleSheet(
        QStringLiteral("background: %1; border-radius: %2px;").arg(theme::css(halo)).arg((iconSize + 24) / 2));
    icon->setPixmap(theme::icon(m_alert.icon).pixmap(iconSize, iconSize));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(int(h * 0.028));

    auto* title = new CustomText(m_alert.title, dimensions.font20(), card, Qt::black, QFont::Bold, Qt::AlignCenter);
    title->setObjectName(QStringLiteral("bottomSheetTitle"));
    layout->addWidget(title);
    layout->addSpacing(int(h * 0.018));

    auto* message =
        new CustomText(m_alert.message, dimensions.font14(), card, theme::kDarkGrey, QFont::Normal, Qt::AlignCenter);
    message->setObjectName(QStringLiteral("bottomSheetMessage"));
    message->setWordWrap(true);
    layout->addWidget(message);
    layout->addSpacing(int(h * 0.025));

    // Width 0 leaves the split to the equal stretch factors below. A height of 800 gives 52 px
    // buttons; 400 would give 26, so the minimum of 32 applies.
    const QSize buttonSize(0, qMax(32, int(h * 0.065)));
    auto* buttons = new QHBoxLayout;
    auto* cancel = new CustomOutlinedButton(m_alert.cancelLabel, buttonSize, 8, card);
    cancel->setObjectName(QStringLiteral("bottomSheetCancel"));
    auto* confirm = new CustomElevatedButton(m_alert.confirmLabel, buttonSize, 8, card, m_alert.color);
    confirm->setObjectName(QStringLiteral("bottomSheetConfirm"));
    buttons->addWidget(cancel, 1);
    buttons->addWidget(confirm, 1);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_alert.onCancel) {
            m_alert.onCancel();
        }
    });
    connect(confirm, &QPushButton::clicked, this, [this] {
        if (m_alert.onConfirm) {
            m_alert.onConfirm();
        }
    });

    // No layout of the window manages the sheet, so its resizes have to be watched. The filter
    // sees later ones only, hence the direct fit that follows.
    m_window.installEventFilter(this);
    fitToWindow();
    // A child added to a window already on screen stays hidden until shown, and raise() puts it
    // above its siblings. Focus goes to confirm, so Enter confirms at once.
    show();
    raise();
    confirm->setFocus();
}

void CommonBottomAlert::fitToWindow() { setGeometry(m_window.rect()); }

bool CommonBottomAlert::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window && event->type() == QEvent::Resize) {
        fitToWindow();
    }
    return QWidget::eventFilter(watched, event);
}

void CommonBottomAlert::keyPressEvent(QKeyEvent* event) {
    // Escape means the cancel action, so the sheet never strands a keyboard-only cashier.
    if (event->key() == Qt::Key_Escape && m_alert.onCancel) {
        m_alert.onCancel();
        return;
    }
    // Without a cancel callback Escape lands here too, and the base class lets it travel on to the
    // parent widget.
    QWidget::keyPressEvent(event);
}

} // namespace kalvory
