/*
 * Shows a modal question with a Cancel and a red confirm button, and hands the answer to a
 * coroutine as a bool. The static show creates the dialog, opens it, waits for `finished` and
 * schedules its deletion. Both buttons end the dialog through reject or accept, which emit that
 * signal with the result.
 */
#include "widgets/ConfirmationDialog.h"

#include "widgets/Buttons.h"
#include "widgets/Dimensions.h"
#include "widgets/Theme.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kalvory {

ConfirmationDialog::ConfirmationDialog(const QString& title, const QString& icon, const QString& message,
                                       const QString& confirmLabel, const Dimensions& dimensions, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("confirmationDialog"));
    setModal(true);
    setWindowTitle(title);
    setAccessibleName(title);
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* badge = new QLabel(this);
    // Half of this side is the corner radius, so the 40-pixel badge is drawn as a circle of radius
    // 20.
    const int badgeSize = 40;
    badge->setFixedSize(badgeSize, badgeSize);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(
        QStringLiteral("background: %1; border-radius: %2px;").arg(theme::css(theme::kErrorHalo)).arg(badgeSize / 2));
    badge->setPixmap(theme::icon(icon).pixmap(22, 22));
    header->addWidget(badge);
    auto* titleLabel = new CustomText(title, dimensions.font16(), this, Qt::black, QFont::Bold);
    titleLabel->setObjectName(QStringLiteral("confirmationTitle"));
    header->addWidget(titleLabel, 1);
    layout->addLayout(header);

    auto* messageLabel = new CustomText(message, dimensions.font14(), this, theme::kDarkGrey, QFont::Normal);
    messageLabel->setObjectName(QStringLiteral("confirmationMessage"));
    messageLabel->setWordWrap(true);
    layout->addWidget(messageLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new CustomOutlinedButton(QStringLiteral("Cancel"), QSize(110, 38), 8, this);
    cancel->setObjectName(QStringLiteral("confirmationCancel"));
    auto* confirm = new CustomElevatedButton(confirmLabel, QSize(130, 38), 8, this, theme::kError);
    confirm->setObjectName(QStringLiteral("confirmationConfirm"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);

    // Escape also ends in QDialog's reject, so dismissing the dialog gives the same answer as
    // Cancel.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    // Focus starts on Cancel, so a Space pressed too early declines instead of confirming.
    cancel->setFocus();
    setMinimumWidth(420);
}

// The texts are taken by value because a coroutine can outlive the caller's temporaries.
// `dimensions` stays a reference, as it is used only by the constructor, before the first
// suspension.
QCoro::Task<bool> ConfirmationDialog::show(QWidget* parent, const Dimensions& dimensions, QString title, QString icon,
                                           QString message, QString confirmLabel) {
    // Deleted only once the answer is in: the awaited signal is delivered through the dialog's own
    // event queue, which dies with it.
    auto* dialog = new ConfirmationDialog(title, icon, message, confirmLabel, dimensions, parent);
    // Returns at once, without the nested event loop that exec would run; the coroutine suspends
    // on the next line instead.
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    dialog->deleteLater();
    // Only an accepted dialog gives true; any other result counts as a refusal.
    co_return result == QDialog::Accepted;
}

} // namespace kalvory
