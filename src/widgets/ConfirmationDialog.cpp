#include "widgets/ConfirmationDialog.h"

#include "widgets/Buttons.h"
#include "widgets/Dimensions.h"
#include "widgets/Theme.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kalvory {

ConfirmationDialog::ConfirmationDialog(const QString& title, const QString& icon, const QString& message,
                                       const QString& confirmLabel, const Dimensions& dimensions, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("confirmationDialog"));
    setModal(true);
    setWindowTitle(title);
    setAccessibleName(title);
    // Drawn as a card of its own, whatever the window manager does (none on some counter PCs): a
    // white dialog without a frame melted into the white sale card under it.
    setAttribute(Qt::WA_TranslucentBackground); // the corners outside the rounded card
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("confirmationCard"));
    card->setStyleSheet(theme::sheet(QStringLiteral("QFrame#confirmationCard { background: white; border: 2px solid "
                                                    "@dialogBorder; border-radius: 12px; } QLabel { border: none; }")));
    outer->addWidget(card);

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* badge = new QLabel(card);
    const int badgeSize = 40;
    badge->setFixedSize(badgeSize, badgeSize);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(
        QStringLiteral("background: %1; border-radius: %2px;").arg(theme::css(theme::kErrorHalo)).arg(badgeSize / 2));
    badge->setPixmap(theme::icon(icon).pixmap(22, 22));
    header->addWidget(badge);
    auto* titleLabel = new CustomText(title, dimensions.font16(), card, Qt::black, QFont::Bold);
    titleLabel->setObjectName(QStringLiteral("confirmationTitle"));
    header->addWidget(titleLabel, 1);
    layout->addLayout(header);

    auto* messageLabel = new CustomText(message, dimensions.font14(), card, theme::kDarkGrey, QFont::Normal);
    messageLabel->setObjectName(QStringLiteral("confirmationMessage"));
    messageLabel->setWordWrap(true);
    layout->addWidget(messageLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new CustomOutlinedButton(QStringLiteral("Cancel"), QSize(110, 38), 8, card);
    cancel->setObjectName(QStringLiteral("confirmationCancel"));
    auto* confirm = new CustomElevatedButton(confirmLabel, QSize(130, 38), 8, card, theme::kError);
    confirm->setObjectName(QStringLiteral("confirmationConfirm"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    cancel->setFocus();
    setMinimumWidth(420);
}

QCoro::Task<bool> ConfirmationDialog::show(QWidget* parent, const Dimensions& dimensions, QString title, QString icon,
                                           QString message, QString confirmLabel) {
    // Deleted only once the answer is in: the awaited signal is delivered through the dialog's own
    // event queue, which dies with it.
    auto* dialog = new ConfirmationDialog(title, icon, message, confirmLabel, dimensions, parent);
    // The window behind is dimmed while the question is open, so the dialog stands apart from the
    // card it is about instead of seeming to lie on it.
    QPointer<QWidget> scrim;
    if (parent) {
        QWidget* window = parent->window();
        scrim = new QWidget(window);
        scrim->setObjectName(QStringLiteral("confirmationScrim"));
        scrim->setAttribute(Qt::WA_StyledBackground);
        scrim->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 90);"));
        scrim->setGeometry(window->rect());
        scrim->show();
        scrim->raise();
    }
    dialog->open();
    if (parent) {
        // Centred on the window, not on whatever widget asked.
        const QWidget* window = parent->window();
        dialog->adjustSize();
        dialog->move(window->mapToGlobal(window->rect().center()) - dialog->rect().center());
    }
    const int result = co_await qCoro(dialog, &QDialog::finished);
    delete scrim.data();
    dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

} // namespace kalvory
