#include "widgets/CustomSnackBar.h"

#include "framework/Logging.h"
#include "widgets/Dimensions.h"
#include "widgets/Theme.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace kalvory {

CustomSnackBar::CustomSnackBar(QWidget& window, const Dimensions& dimensions, QObject* parent)
    : QObject(parent), m_window(window), m_dimensions(dimensions) {
    m_card = new QFrame(&m_window);
    m_card->setObjectName(QStringLiteral("snackBar"));
    m_card->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(2);
    m_title = new QLabel(m_card);
    m_title->setObjectName(QStringLiteral("snackBarTitle"));
    m_message = new QLabel(m_card);
    m_message->setObjectName(QStringLiteral("snackBarMessage"));
    m_message->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    m_card->hide();

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, m_card, &QWidget::hide);
    m_window.installEventFilter(this);
}

void CustomSnackBar::success(const QString& message, const QString& title) {
    show(title.isEmpty() ? QStringLiteral("Success") : title, message, theme::kSuccess, kSuccessMs);
}

void CustomSnackBar::error(const QString& message, const QString& title) {
    show(title.isEmpty() ? QStringLiteral("Error") : title, message, theme::kError, kErrorMs);
}

void CustomSnackBar::show(const QString& title, const QString& message, const QColor& background, int durationMs) {
    qCInfo(lcUi) << "notice:" << title << "-" << message;
    if (!m_card)
        return;
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(qMax(11, int(m_dimensions.font16())));
    m_title->setFont(titleFont);
    QFont messageFont = m_message->font();
    messageFont.setPixelSize(qMax(10, int(m_dimensions.font14())));
    m_message->setFont(messageFont);
    m_card->setStyleSheet(QStringLiteral("QFrame#snackBar { background: %1; border-radius: 8px; } QLabel { color: white; }")
                              .arg(theme::css(background)));
    m_title->setText(title);
    m_message->setText(message);
    m_card->setAccessibleName(title);
    m_card->setAccessibleDescription(message);
    place();
    m_card->show();
    m_card->raise();
    m_timer->start(durationMs);
}

void CustomSnackBar::place() {
    const int margin = 12;
    const int width = qMin(m_window.width() - 2 * margin, 720);
    m_card->setFixedWidth(qMax(200, width));
    m_card->adjustSize();
    m_card->move((m_window.width() - m_card->width()) / 2, margin);
}

bool CustomSnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window && event->type() == QEvent::Resize && m_card && m_card->isVisible())
        place();
    return QObject::eventFilter(watched, event);
}

QString CustomSnackBar::currentTitle() const { return isShowing() ? m_title->text() : QString(); }
QString CustomSnackBar::currentMessage() const { return isShowing() ? m_message->text() : QString(); }
bool CustomSnackBar::isShowing() const { return m_card && !m_card->isHidden(); }

} // namespace kalvory
