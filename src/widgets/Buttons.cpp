/*
 * Provides two styled push buttons, a text label and an event filter that turns Enter into a
 * click. Each button builds its style sheet once, in its constructor, from the given colour and
 * radius, and passes it through theme::sheet. The filter is installed on the application but acts
 * only on buttons below the root it was created for, and as that root's child it is destroyed with
 * it.
 */
#include "widgets/Buttons.h"

#include "widgets/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace kalvory {

CustomElevatedButton::CustomElevatedButton(const QString& label, QSize minimumSize, double radius, QWidget* parent,
                                           const QColor& fill)
    : QPushButton(label, parent), m_label(label) {
    // An omitted fill arrives as a default-constructed QColor, which is invalid and so selects the
    // accent colour.
    const QColor colour = fill.isValid() ? fill : theme::kAccent;
    setMinimumSize(minimumSize);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(
        theme::sheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: %2px;"
                                    " font-weight: 600; padding: 4px 14px; }"
                                    "QPushButton:focus { border: 2px solid @gold; }"
                                    "QPushButton:disabled { background: %3; }")
                         .arg(theme::css(colour))
                         .arg(int(radius))
                         .arg(theme::css(colour.lighter(160)))));
}

// The accessible name keeps the label while the text shows the ellipsis. Ending the busy state
// enables the button whatever its state was before, so a caller with another reason to keep it
// disabled must disable it again.
void CustomElevatedButton::setBusy(bool busy) {
    setEnabled(!busy);
    setText(busy ? QStringLiteral("…") : m_label);
    setProperty("busy", busy);
}

CustomOutlinedButton::CustomOutlinedButton(const QString& label, QSize minimumSize, double radius, QWidget* parent,
                                           const QColor& colour)
    : QPushButton(label, parent) {
    const QColor c = colour.isValid() ? colour : theme::kAccent;
    setMinimumSize(minimumSize);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // The keyboard's place shows plainly: a gold frame on a tint, as on the filled buttons. Disabled,
    // it goes grey: the same colours as an enabled one would invite a press that does nothing.
    setStyleSheet(theme::sheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1;"
                                              " border-radius: %2px; font-weight: 600; padding: 4px 14px; }"
                                              "QPushButton:focus { border: 2px solid @gold; background: @pressTint; }"
                                              "QPushButton:disabled { color: @disabledText; border-color: "
                                              "@disabledBorder; background: @neutralFill; }")
                                   .arg(theme::css(c))
                                   .arg(int(radius))));
}

namespace {
class EnterPressesButtons final : public QObject {
public:
    // Filtering at the application is what reaches dialogs, whose key events do not pass through
    // the root widget.
    explicit EnterPressesButtons(QWidget& root) : QObject(&root), m_root(&root) { qApp->installEventFilter(this); }
    ~EnterPressesButtons() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, so that bit is masked out. Ctrl+Enter or
        // Shift+Enter still counts as modified and passes through untouched.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible() || !under(button)) {
            return false;
        }
        if (!key->isAutoRepeat()) { // a held key presses once
            button->click();
        }
        // Repeats are consumed too, although they do not click; passed on, a held key could still
        // trigger a dialog's default button. Consuming the event also stops filters installed
        // earlier, so nested roots give one click per press.
        return true;
    }

private:
    bool under(const QWidget* widget) const {
        // parentWidget() continues past window borders, so a button in a dialog parented below the
        // root is found.
        for (; widget; widget = widget->parentWidget()) {
            if (widget == m_root) {
                return true;
            }
        }
        return false;
    }

    QWidget* m_root;
};
} // namespace

void pressButtonsOnEnter(QWidget& root) {
    if (qApp) {
        new EnterPressesButtons(root);
    }
}

CustomText::CustomText(const QString& text, double pixelSize, QWidget* parent, const QColor& colour,
                       QFont::Weight weight, Qt::Alignment alignment)
    : QLabel(text, parent) {
    QFont f = font();
    // Zero or a negative size keeps the inherited font size. A fraction such as 0.4 truncates to
    // 0, which Qt rejects as a pixel size, hence the minimum of 1.
    if (pixelSize > 0) {
        f.setPixelSize(qMax(1, int(pixelSize)));
    }
    f.setWeight(weight);
    setFont(f);
    setAlignment(alignment);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

} // namespace kalvory
