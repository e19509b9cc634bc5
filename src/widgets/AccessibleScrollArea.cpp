#include "widgets/AccessibleScrollArea.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace kalvory::AccessibleScrollArea {

namespace {

class ScrollAreaInterface final : public QAccessibleWidget {
public:
    explicit ScrollAreaInterface(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

    int childCount() const override { return int(parts().size()); }
    QAccessibleInterface* child(int index) const override {
        const QWidgetList shown = parts();
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !child->object() || !child->object()->isWidgetType()) {
            return -1;
        }
        return int(parts().indexOf(static_cast<QWidget*>(child->object())));
    }

private:
    // The viewport, the scroll bars' holders and a corner widget: the area's own child widgets, in
    // the order they were made, whether shown or not, so the count does not move when a page hides.
    QWidgetList parts() const {
        QWidgetList found;
        for (QObject* object : widget()->children()) {
            if (object->isWidgetType() && !static_cast<QWidget*>(object)->isWindow()) {
                found.append(static_cast<QWidget*>(object));
            }
        }
        return found;
    }
};

QAccessibleInterface* describe(const QString& className, QObject* object) {
    if (className != u"QScrollArea" && className != u"QAbstractScrollArea") {
        return nullptr;
    }
    auto* area = qobject_cast<QAbstractScrollArea*>(object);
    return area ? new ScrollAreaInterface(area) : nullptr;
}

} // namespace

void install() { QAccessible::installFactory(&describe); }

} // namespace kalvory::AccessibleScrollArea
