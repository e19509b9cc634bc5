/*
 * Builds the small styled widgets a payment form is put together from: cards, captions, labels and
 * input fields. A form adds its content to a card through cardLayout and wraps an input with its
 * label through labelled. Widgets are handed to the given parent, which then owns them, and the
 * accent colour comes from the theme.
 */
#include "screens/home/PaymentDialogStyle.h"

#include "domain/NumberFormat.h"
#include "widgets/Theme.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kalvory::paymentui {

// The object name is also the style selector, which keeps the border and background on this frame
// alone. A plain QFrame rule would reach the labels inside as well, since QLabel derives from
// QFrame.
QFrame* card(const QString& objectName, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid #E6DDE0; border-radius: 12px; }")
                             .arg(objectName));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);
    return frame;
}

// Valid only for frames made by card(), which installs a QVBoxLayout; the cast is not checked for
// another layout type.
QVBoxLayout* cardLayout(QFrame* card) { return static_cast<QVBoxLayout*>(card->layout()); }

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAccessibleName(text);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 700; letter-spacing: 1px;")
                             .arg(theme::css(theme::kAccent)));
    return label;
}

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAccessibleName(text);
    label->setStyleSheet(QStringLiteral("color: #6D6D6D; font-size: 11px; font-weight: 700;"));
    return label;
}

QLabel* text(const QString& text, QWidget* parent, int pixelSize, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setAccessibleName(text);
    // The two values fill the markers in turn: size 18 with bold gives "font-size: 18px;
    // font-weight: 700".
    label->setStyleSheet(QStringLiteral("color: #212121; font-size: %1px; font-weight: %2;")
                             .arg(pixelSize)
                             .arg(bold ? 700 : 400));
    return label;
}

QLineEdit* lineEdit(const QString& objectName, const QString& accessibleName, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setAccessibleName(accessibleName);
    edit->setMinimumHeight(36);
    // The read-only rule sets only background and text colour, so a read-only field with focus
    // still gets the accent border.
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid #CFC4C8; border-radius: 6px;"
                                       " padding: 4px 8px; font-size: 14px; color: #212121; }"
                                       "QLineEdit:focus { border: 2px solid %1; }"
                                       "QLineEdit:read-only { background: #EFEDEE; color: #757575; }")
                            .arg(theme::css(theme::kAccent)));
    return edit;
}

QWidget* labelled(const QString& label, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(fieldLabel(label, box));
    // The field moves from its former parent to the box and is deleted with it.
    field->setParent(box);
    layout->addWidget(field);
    return box;
}

QString amount3(double value) { return QString::fromStdString(NumberFormat::fixed3(value)); }

} // namespace kalvory::paymentui
