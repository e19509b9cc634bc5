/*
 * Keeps a widget and a controller-side object in step through signals in both directions. Text
 * flows out through textChanged and returns through textEdited, while focus requests go out as
 * signals and focus changes return through an event filter owned by the widget.
 */
#include "widgets/FieldBinding.h"

#include "framework/TextField.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>

namespace kalvory {

namespace {

class FocusWatcher final : public QObject {
public:
    FocusWatcher(FocusHandle& handle, QWidget& widget) : QObject(&widget), m_handle(&handle) {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_handle && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            m_handle->setHasFocus(event->type() == QEvent::FocusIn);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Becomes null when the handle is destroyed first, since the widget keeps the filter alive.
    QPointer<FocusHandle> m_handle;
};

} // namespace

void bindLineEdit(TextField& field, QLineEdit& edit) {
    edit.setText(field.text());
    edit.setReadOnly(field.isReadOnly());
    QObject::connect(&field, &TextField::textChanged, &edit, [&edit](const QString& text) {
        // setText moves the cursor to the end, so text echoed from typing must not be set again.
        if (edit.text() != text) {
            edit.setText(text);
        }
    });
    QObject::connect(&field, &TextField::readOnlyChanged, &edit, &QLineEdit::setReadOnly);
    QObject::connect(&field, &TextField::selectAllRequested, &edit, &QLineEdit::selectAll);
    // textEdited is silent on setText, so controller updates do not bounce back.
    QObject::connect(&edit, &QLineEdit::textEdited, &field, &TextField::userEdited);
}

void bindFocus(FocusHandle& handle, QWidget& widget) {
    new FocusWatcher(handle, widget);
    QObject::connect(&handle, &FocusHandle::focusRequested, &widget,
                     [&widget] { widget.setFocus(Qt::OtherFocusReason); });
    QObject::connect(&handle, &FocusHandle::unfocusRequested, &widget, [&widget] { widget.clearFocus(); });
    handle.setHasFocus(widget.hasFocus());
}

} // namespace kalvory
