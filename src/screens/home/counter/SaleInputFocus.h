#pragma once

#include "framework/TextField.h"

#include <QObject>

namespace kalvory {

// The focus handles of one sale input section (barcode, item code, item search), created and
// released together. The counter sends the cursor to the last section registered.
class SaleInputFocus final : public QObject {
    Q_OBJECT
public:
    explicit SaleInputFocus(QObject* parent = nullptr)
        : QObject(parent), barcodeNode(new FocusHandle(this)), itemCodeNode(new FocusHandle(this)),
          itemSearchNode(new FocusHandle(this)) {}

    FocusHandle* const barcodeNode;
    FocusHandle* const itemCodeNode;
    FocusHandle* const itemSearchNode;
};

// The handle of one item search dropdown: the counter closes it and reopens its search popup; the
// dropdown reports whether it is on screen.
class ItemDropdownHandle final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isOnScreen() const { return m_onScreen; }
    void setOnScreen(bool onScreen) { m_onScreen = onScreen; } // by the view
    void close() { Q_EMIT closeRequested(); }
    void openPopup() { Q_EMIT openRequested(); }

Q_SIGNALS:
    void closeRequested();
    void openRequested();

private:
    bool m_onScreen = false;
};

// The scroll position of the item search result list: the view reports where it stands, the
// counter asks it to jump.
class ScrollPosition final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isAttached() const { return m_attached; }
    double offset() const { return m_offset; }
    double viewportHeight() const { return m_viewport; }

    // By the view.
    void setAttached(bool attached) { m_attached = attached; }
    void setGeometry(double offset, double viewportHeight) {
        m_offset = offset;
        m_viewport = viewportHeight;
    }

    // Without animation.
    void jumpTo(double offset) {
        m_offset = offset;
        Q_EMIT jumpRequested(offset);
    }

Q_SIGNALS:
    void jumpRequested(double offset);

private:
    bool m_attached = false;
    double m_offset = 0;
    double m_viewport = 0;
};

} // namespace kalvory
