#pragma once

#include "framework/Notifier.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <vector>

class QLabel;
class QTimer;

namespace kalvory {

class Dimensions;

// Success and error notices floating at the top of the window, white text on green or red. None
// waits for the user. A notice never hides another: up to kMaxVisible are stacked, each shown for
// its own time from when it appears; further ones wait their turn, in order. An alert (a receipt
// that did not print) stays for kAlertMs or until dismissed by its close button or a click on it.
class CustomSnackBar final : public QObject, public Notifier {
    Q_OBJECT
public:
    static constexpr int kSuccessMs = 1000;
    static constexpr int kErrorMs = 1500;
    static constexpr int kAlertMs = 8000;
    static constexpr int kMaxVisible = 3;
    // Beyond this many waiting notices the oldest waiting one is dropped (and logged).
    static constexpr int kMaxWaiting = 20;

    CustomSnackBar(QWidget& window, const Dimensions& dimensions, QObject* parent = nullptr);
    ~CustomSnackBar() override;

    void success(const QString& message, const QString& title = {}) override;
    void error(const QString& message, const QString& title = {}) override;
    void alert(const QString& message, const QString& title = {}) override;

    // The notice shown last of those on show (for tests and the accessibility bus).
    QString currentTitle() const;
    QString currentMessage() const;
    bool isShowing() const;
    // Every notice on show, top to bottom, as "title|message".
    QStringList visibleNotices() const;
    int waitingCount() const { return int(m_waiting.size()); }

Q_SIGNALS:
    // A notice came on screen.
    void noticeShown(const QString& title, const QString& message);

private:
    struct Notice {
        QString title;
        QString message;
        QColor background;
        int durationMs = 0;
        bool dismissible = false;
        bool operator==(const Notice& other) const {
            return title == other.title && message == other.message && background == other.background;
        }
    };
    struct Card {
        Notice notice;
        QPointer<QFrame> frame;
        QLabel* title = nullptr;
        QLabel* message = nullptr;
    };

    void post(Notice notice);
    void present(const Notice& notice);
    void expire(QFrame* frame);
    void place();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget& m_window;
    const Dimensions& m_dimensions;
    std::vector<Card> m_cards; // on show, top to bottom
    std::deque<Notice> m_waiting;
};

} // namespace kalvory
