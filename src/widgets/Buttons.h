#pragma once

#include <QLabel>
#include <QPushButton>

namespace kalvory {

// A filled button in the accent colour (or another fill, e.g. red for destructive actions). Its
// accessible name is its label, so screen readers and whole-app tests find it.
class CustomElevatedButton final : public QPushButton {
    Q_OBJECT
public:
    CustomElevatedButton(const QString& label, QSize minimumSize, double radius, QWidget* parent = nullptr,
                         const QColor& fill = {});
    // A small progress state: the label turns into a busy text and the button cannot be pressed.
    void setBusy(bool busy);

private:
    QString m_label;
};

// A white button with border and label in the accent colour.
class CustomOutlinedButton final : public QPushButton {
    Q_OBJECT
public:
    CustomOutlinedButton(const QString& label, QSize minimumSize, double radius, QWidget* parent = nullptr,
                         const QColor& colour = {});
};

// From now on, Enter and the keypad's Enter press the focused button anywhere under `root`, its
// dialogs included, as Space does (Qt gives Enter only to a dialog's default button). Lasts as
// long as `root`.
void pressButtonsOnEnter(QWidget& root);

// Text with an optional colour (black by default), size in pixels, weight (semi-bold by default)
// and alignment.
class CustomText final : public QLabel {
    Q_OBJECT
public:
    CustomText(const QString& text, double pixelSize, QWidget* parent = nullptr, const QColor& colour = Qt::black,
               QFont::Weight weight = QFont::DemiBold, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
};

} // namespace kalvory
