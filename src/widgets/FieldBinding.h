#pragma once

class QLineEdit;
class QWidget;

namespace kalvory {

class FocusHandle;
class TextField;

// Mirrors a controller's text field into a line edit and reports typing back; the binding ends when
// either side is destroyed.
void bindLineEdit(TextField& field, QLineEdit& edit);

// Gives the widget focus when the controller asks and reports focus changes back.
void bindFocus(FocusHandle& handle, QWidget& widget);

} // namespace kalvory
