#pragma once

// The look shared by the payment dialog's cards: white rounded cards on the dialog's background,
// small grey captions, and bordered fields that grey out when read-only.

#include <QColor>
#include <QIcon>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace kalvory::paymentui {

// A white card with rounded corners; its layout is a QVBoxLayout with the card's padding.
QFrame* card(const QString& objectName, QWidget* parent);
QVBoxLayout* cardLayout(QFrame* card);
// A card caption ("CUSTOMER", "PAYMENT MODE") in small bold accent capitals.
QLabel* caption(const QString& text, QWidget* parent);
// A field label ("CUSTOMER NAME") in small grey capitals.
QLabel* fieldLabel(const QString& text, QWidget* parent);
// Plain text in the dialog's body type.
QLabel* text(const QString& text, QWidget* parent, int pixelSize = 14, bool bold = false);
// A line edit with the dialog's field style; its accessible name is `accessibleName`.
QLineEdit* lineEdit(const QString& objectName, const QString& accessibleName, QWidget* parent);
// A label and its field one above the other.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent);

// Small line icons: the icon theme's where it has one that suits the dialog's colours, else drawn,
// so no machine shows an empty button.
enum class Glyph { Close, Plus, Minus, Search, Calendar, ChevronDown };
QIcon icon(Glyph glyph, const QColor& colour);

// A thin scroll bar in the dialog's colours, for a QScrollArea or an item view.
QString scrollBarStyle();

// Three decimals, as every amount in the dialog is shown.
QString amount3(double value);

} // namespace kalvory::paymentui
