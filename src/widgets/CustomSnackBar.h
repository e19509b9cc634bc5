#pragma once

#include "framework/Notifier.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QTimer;

namespace kalvory {

class Dimensions;

// Success and error notices floating at the top of the window, white text on green or red. A new
// notice replaces the one on show; none waits for the user.
class CustomSnackBar final : public QObject, public Notifier {
    Q_OBJECT
public:
    static constexpr int kSuccessMs = 1000;
    static constexpr int kErrorMs = 1500;

    CustomSnackBar(QWidget& window, const Dimensions& dimensions, QObject* parent = nullptr);

    void success(const QString& message, const QString& title = {}) override;
    void error(const QString& message, const QString& title = {}) override;

    // What is on show (for tests and the accessibility bus).
    QString currentTitle() const;
    QString currentMessage() const;
    bool isShowing() const;

private:
    void show(const QString& title, const QString& message, const QColor& background, int durationMs);
    void place();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget& m_window;
    const Dimensions& m_dimensions;
    QPointer<QFrame> m_card;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QTimer* m_timer = nullptr;
};

} // namespace kalvory
