/*
 * Turns each success, error or alert call into a Notice, which post() drops as a repeat, hands to
 * present() or queues in m_waiting. present() builds the card as a child of the window, adds it to
 * m_cards and starts its timer. The timer, the close button and a click on a dismissible card all
 * end in expire(), which removes the card and fills the freed place from the queue. place() lays
 * the stack out again after such changes and when the window is resized. The window owns the
 * frames and may destroy them first, so cards and callbacks hold them through QPointer.
 */
#include "widgets/CustomSnackBar.h"

#include "framework/Logging.h"
#include "widgets/Dimensions.h"
#include "widgets/Theme.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace kalvory {

namespace {
// kMargin is kept above the first card and at either side of the stack; kGap separates one card
// from the next.
constexpr int kMargin = 12;
constexpr int kGap = 6;
} // namespace

CustomSnackBar::CustomSnackBar(QWidget& window, const Dimensions& dimensions, QObject* parent)
    : QObject(parent), m_window(window), m_dimensions(dimensions) {
    // The bar is not a widget and gets no resize events of its own, so it watches the window's to
    // keep the cards centred.
    m_window.installEventFilter(this);
}

CustomSnackBar::~CustomSnackBar() {
    // The frames are children of the window, not of this object, and would otherwise stay on
    // screen after it. A frame the window has already destroyed reads as null here, and deleting
    // null does nothing.
    for (const Card& card : m_cards) {
        delete card.frame.data();
    }
}

void CustomSnackBar::success(const QString& message, const QString& title) {
    post({title.isEmpty() ? QStringLiteral("Success") : title, message, theme::kSuccess, kSuccessMs});
}

void CustomSnackBar::error(const QString& message, const QString& title) {
    post({title.isEmpty() ? QStringLiteral("Error") : title, message, theme::kError, kErrorMs});
}

void CustomSnackBar::alert(const QString& message, const QString& title) {
    // The trailing true makes the card dismissible, so present() gives it a close button and lets
    // clicks reach it.
    post({title.isEmpty() ? QStringLiteral("Error") : title, message, theme::kError, kAlertMs, true});
}

void CustomSnackBar::post(Notice notice) {
    qCInfo(lcUi) << "notice:" << notice.title << "-" << notice.message;
    // The same notice twice in a row (a button pressed again) would only make the others wait.
    const bool onShow = std::any_of(m_cards.begin(), m_cards.end(), [&](const Card& c) { return c.notice == notice; });
    // Equality covers title, message and background, and both the cards on show and the queue are
    // searched.
    if (onShow || std::find(m_waiting.begin(), m_waiting.end(), notice) != m_waiting.end()) {
        return;
    }
    // An empty queue is required as well as a free place, so a new notice cannot overtake those
    // already waiting.
    if (int(m_cards.size()) < kMaxVisible && m_waiting.empty()) {
        present(notice);
        return;
    }
    // Checked before the push, so the queue never grows past kMaxWaiting: with 20 waiting, the
    // front one goes and the new one becomes the 20th.
    if (int(m_waiting.size()) >= kMaxWaiting) {
        qCWarning(lcUi) << "notice dropped, too many waiting:" << m_waiting.front().title << "-"
                        << m_waiting.front().message;
        m_waiting.pop_front();
    }
    m_waiting.push_back(std::move(notice));
}

// Expects the caller to have checked that there is a free place; it does not look at kMaxVisible
// itself.
void CustomSnackBar::present(const Notice& notice) {
    auto* frame = new QFrame(&m_window);
    frame->setObjectName(QStringLiteral("snackBar"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(2);
    auto* title = new QLabel(notice.title, frame);
    title->setObjectName(QStringLiteral("snackBarTitle"));
    auto* message = new QLabel(notice.message, frame);
    message->setObjectName(QStringLiteral("snackBarMessage"));
    // Messages carry the server's own words: markup in them is shown as typed, never rendered.
    title->setTextFormat(Qt::PlainText);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    // The timer and the close button can fire after the frame is gone. Through the QPointer they
    // then pass null to expire() instead of a dangling pointer.
    QPointer<QFrame> guarded(frame);
    if (notice.dismissible) {
        // Clicks reach it: its close button, or a click anywhere on it, puts it away.
        auto* top = new QHBoxLayout;
        top->setContentsMargins(0, 0, 0, 0);
        top->addWidget(title, 1);
        auto* close = new QToolButton(frame);
        close->setObjectName(QStringLiteral("snackBarClose"));
        close->setText(QStringLiteral("\u2715"));
        close->setAccessibleName(QStringLiteral("Dismiss notice"));
        close->setToolTip(QStringLiteral("Dismiss"));
        close->setCursor(Qt::PointingHandCursor);
        close->setAutoRaise(true);
        close->setFocusPolicy(Qt::TabFocus); // a click does not take focus from the field being typed in
        connect(close, &QToolButton::clicked, this, [this, guarded] { expire(guarded.data()); });
        top->addWidget(close, 0, Qt::AlignTop);
        layout->addLayout(top);
        // Brings clicks on the card to eventFilter(), which closes it.
        frame->installEventFilter(this);
        frame->setCursor(Qt::PointingHandCursor);
    } else {
        // Clicks pass through to whatever lies under the notice, so it does not block the controls
        // it covers.
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(title);
    }
    layout->addWidget(message);

    QFont titleFont = title->font();
    titleFont.setBold(true);
    // The size follows the window height but never drops below 11 pixels: a height of 1080 gives
    // 1080 / 48.75 = 22, one of 392 gives 8 and is raised to 11.
    titleFont.setPixelSize(qMax(11, int(m_dimensions.font16())));
    title->setFont(titleFont);
    QFont messageFont = message->font();
    messageFont.setPixelSize(qMax(10, int(m_dimensions.font14())));
    message->setFont(messageFont);
    frame->setStyleSheet(
        QStringLiteral("QFrame#snackBar { background: %1; border-radius: 8px; } QLabel { color: white; } "
                       "QToolButton { color: white; border: none; font-weight: bold; padding: 0 4px; } "
                       "QToolButton:focus { border: 1px solid white; border-radius: 4px; }")
            .arg(theme::css(notice.background)));
    frame->setAccessibleName(notice.title);
    frame->setAccessibleDescription(notice.message);

    // Stored before place(), which sizes and positions just the cards in m_cards.
    m_cards.push_back({notice, frame, title, message});
    place();
    frame->show();
    frame->raise();
    // The time runs from here, not from post(), so waiting in the queue does not shorten it. With
    // this object as context, the call is dropped if the bar is destroyed first.
    QTimer::singleShot(notice.durationMs, this, [this, guarded] { expire(guarded.data()); });
    Q_EMIT noticeShown(notice.title, notice.message);
}

// May be called with null: an alert dismissed after two seconds still has its timer fire at eight.
// That late call finds no live card and merely tidies up and lays out again.
void CustomSnackBar::expire(QFrame* frame) {
    const auto it = std::find_if(m_cards.begin(), m_cards.end(), [frame](const Card& c) { return c.frame == frame; });
    if (it != m_cards.end()) {
        m_cards.erase(it);
        delete frame;
    }
    // Cards whose widget went with the window are gone as well.
    m_cards.erase(std::remove_if(m_cards.begin(), m_cards.end(), [](const Card& c) { return c.frame.isNull(); }),
                  m_cards.end());
    while (int(m_cards.size()) < kMaxVisible && !m_waiting.empty()) {
        // Copied before the pop, because present() takes a reference and the queue's element is
        // destroyed by pop_front().
        const Notice next = m_waiting.front();
        m_waiting.pop_front();
        present(next);
    }
    // Needed even when nothing was waiting, so the cards below the removed one move up.
    place();
}

void CustomSnackBar::place() {
    // Window width less both margins, kept between 200 and 720: a window of 500 gives 476, one of
    // 780 gives 720 with 30 left at each side.
    const int width = qMax(200, qMin(m_window.width() - 2 * kMargin, 720));
    int y = kMargin;
    for (const Card& card : m_cards) {
        if (!card.frame) {
            continue;
        }
        // Polished first: a card placed before its style sheet applies would keep a wrong height.
        card.frame->ensurePolished();
        // The width is fixed first because the wrapped message's height depends on it.
        card.frame->setFixedWidth(width);
        card.frame->setFixedHeight(card.frame->hasHeightForWidth() ? card.frame->heightForWidth(width)
                                                                   : card.frame->sizeHint().height());
        card.frame->move((m_window.width() - card.frame->width()) / 2, y);
        y += card.frame->height() + kGap;
    }
}

bool CustomSnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && watched != &m_window) {
        for (const Card& card : m_cards) {
            if (card.frame == watched && card.notice.dismissible) {
                // expire() changes m_cards and deletes the watched frame, so the loop must not go
                // on and the event must not travel further; returning true at once ensures both.
                expire(card.frame.data());
                return true;
            }
        }
    }
    if (watched == &m_window && event->type() == QEvent::Resize && isShowing()) {
        place();
    }
    return QObject::eventFilter(watched, event);
}

// The label pointers are plain and die with their frame, so isShowing() has to be asked before
// they are read.
QString CustomSnackBar::currentTitle() const { return isShowing() ? m_cards.back().title->text() : QString(); }

QString CustomSnackBar::currentMessage() const { return isShowing() ? m_cards.back().message->text() : QString(); }

bool CustomSnackBar::isShowing() const { return !m_cards.empty() && m_cards.back().frame; }

// Uses the stored notice texts and skips cards whose frame the window has destroyed but expire()
// has not yet removed.
QStringList CustomSnackBar::visibleNotices() const {
    QStringList out;
    for (const Card& card : m_cards) {
        if (card.frame) {
            out << card.notice.title + QLatin1Char('|') + card.notice.message;
        }
    }
    return out;
}

} // namespace kalvory
