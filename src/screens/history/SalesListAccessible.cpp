/*
 * Supplies Qt's accessibility layer with a list-of-cards description for one particular list view.
 * The installed factory recognises the view and creates its list interface, which in turn creates
 * a card interface for a row when that row is first asked for. Cards hold just the view and a row
 * number and read the model and the view on every call, so changed texts need no update here.
 * Changes that can renumber rows drop the cards made so far, and they are made again on demand.
 * Install it before the view is first queried, since Qt keeps the interface it has once created
 * for an object.
 */
#include "screens/history/SalesListAccessible.h"

#include "screens/history/SaleDetailsWidget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QListView>
#include <QPointer>

namespace kalvory::SalesListAccessible {

namespace {

class ListInterface;

// One card of the list: a list item named by the card's texts; its child is the details widget
// while the card is expanded.
class CardInterface final : public QAccessibleInterface {
public:
    CardInterface(QListView* list, int row) : m_list(list), m_row(row) {}

    // A client may still hold a card after the view has gone or the list has become shorter. The
    // methods that need the row check this first and then answer with empty values.
    bool isValid() const override { return m_list && m_row < m_list->model()->rowCount(); }
    // A painted card has no QObject behind it, so Qt cannot find its interface by object; the list
    // registers it by id instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list && m_list->window() ? m_list->window()->windowHandle() : nullptr; }

    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
    int childCount() const override { return details() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        QWidget* shown = details();
        return index == 0 && shown ? QAccessible::queryAccessibleInterface(shown) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        QWidget* shown = details();
        return shown && child && child->object() == shown ? 0 : -1;
    }
    // A null result means that the point hits no child, which leaves the card itself as the
    // target.
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* inside = child(0);
        return inside && inside->rect().contains(x, y) ? inside : nullptr;
    }

    // The name is read from the model at each call; for SalesListModel that is
    // SaleCardTexts::spoken().
    QString text(QAccessible::Text t) const override {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Description)) {
            return {};
        }
        return t == QAccessible::Name ? index().data(Qt::AccessibleTextRole).toString() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        // visualRect() is relative to the viewport while clients expect screen coordinates.
        // Mapping through the list itself would be off by its frame.
        const QRect inView = m_list->visualRect(index());
        return QRect(m_list->viewport()->mapToGlobal(inView.topLeft()), inView.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = false;
        s.expandable = true;
        // Taken from the presence of the details widget and not from the model's role, so the
        // state agrees with childCount().
        s.expanded = details() != nullptr;
        s.collapsed = !s.expanded;
        s.focused = m_list->hasFocus() && m_list->currentIndex().row() == m_row;
        const QRect inView = m_list->visualRect(index());
        // A card scrolled out of view is reported as offscreen but stays in the tree; it counts as
        // invisible only when the list itself is hidden.
        s.invisible = !m_list->isVisible();
        s.offscreen = !m_list->viewport()->rect().intersects(inView);
        return s;
    }

private:
    QModelIndex index() const { return m_list->model()->index(m_row, 0); }
    QWidget* details() const { return isValid() ? m_list->indexWidget(index()) : nullptr; }

    QPointer<QListView> m_list;
    int m_row;
};

// The list: one card per row, in row order, so that the list's own focus events (which name the
// current row) point at the right card.
class ListInterface final : public QAccessibleWidget {
public:
    explicit ListInterface(QListView* list) : QAccessibleWidget(list, QAccessible::List) {}
    // Registering hands the cards to Qt's cache, where they would outlive the list's interface if
    // they were not deleted by id.
    ~ListInterface() override { dropCards(); }

    // Following the model comes first, and child() passes through here too, so a cached card is
    // never looked up for a model that has been replaced.
    int childCount() const override {
        followModel();
        return list()->model() ? list()->model()->rowCount() : 0;
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        // The same card is returned for a row until the cards are dropped, so clients see a stable
        // identity. Long lists cost only the cards that were asked for.
        auto it = m_cards.constFind(index);
        if (it == m_cards.constEnd()) {
            it = m_cards.insert(index, QAccessible::registerAccessibleInterface(new CardInterface(list(), index)));
        }
        return QAccessible::accessibleInterface(*it);
    }
    // Searches the cards made so far; an interface that was already dropped gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = m_cards.constBegin(); it != m_cards.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child) {
                return it.key();
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint inView = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = list()->indexAt(inView);
        return index.isValid() ? child(index.row()) : nullptr;
    }

private:
    QListView* list() const { return static_cast<QListView*>(widget()); }

    // Rows are renumbered by every reload: the cards made so far are dropped then, and when the
    // view is given another model.
    void followModel() const {
        QAbstractItemModel* model = list()->model();
        // This test also keeps the signals below from being connected again at every query.
        if (model == m_model) {
            return;
        }
        // Queries arrive through const methods, while dropping cards changes the object, hence the
        // cast.
        auto* self = const_cast<ListInterface*>(this);
        self->dropCards();
        m_model = model;
        // The view is the context: these end with it, and so does this description.
        if (model) {
            // dataChanged is left out on purpose of the design: it moves no rows, and cards read
            // their texts afresh.
            QObject::connect(model, &QAbstractItemModel::layoutChanged, list(), [self] { self->dropCards(); });
            QObject::connect(model, &QAbstractItemModel::modelReset, list(), [self] { self->dropCards(); });
            QObject::connect(model, &QAbstractItemModel::rowsRemoved, list(), [self] { self->dropCards(); });
            QObject::connect(model, &QAbstractItemModel::rowsInserted, list(), [self] { self->dropCards(); });
        }
    }

    // The ids are dead once their interfaces are deleted, so the map is emptied in the same step.
    void dropCards() {
        for (const QAccessible::Id id : std::as_const(m_cards)) {
            QAccessible::deleteAccessibleInterface(id);
        }
        m_cards.clear();
    }

    mutable QHash<int, QAccessible::Id> m_cards;
    mutable QPointer<QAbstractItemModel> m_model;
};

// Qt calls this with the class names along the object's inheritance chain, so a subclass of
// QListView matches as well. Null passes the object on to the other factories and Qt's own
// description. The object name must be set before the first query.
QAccessibleInterface* describe(const QString& className, QObject* object) {
    if (className == u"QListView" && object && object->objectName() == QLatin1StringView(kListObjectName)) {
        if (auto* list = qobject_cast<QListView*>(object)) {
            return new ListInterface(list);
        }
    }
    return nullptr;
}

} // namespace

void install() {
    // The initialiser of the local static does the work, and C++ runs it once even with several
    // callers.
    static const bool installed = [] {
        QAccessible::installFactory(&describe);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace kalvory::SalesListAccessible
