#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>

class QAbstractItemModel;
class QLineEdit;
class QListView;
class QTimer;

namespace kalvory {

class DropdownRowDelegate;

// A searchable dropdown: a frameless popup opened under an anchor control, with a search field
// at its top and a list below it over any item model. It knows nothing of what it lists: the
// owner feeds the model, reacts to the settled search text and to rows being chosen, and says
// which row is highlighted (tinted) while the keyboard moves through the list.
//
// Rows are all the same height, so a list of a hundred thousand rows opens and scrolls at once.
class DropdownPopup final : public QFrame {
    Q_OBJECT
public:
    static constexpr int kDefaultMaxHeight = 350;
    static constexpr int kDefaultRowHeight = 44;
    static constexpr int kDefaultSettleMs = 700;

    explicit DropdownPopup(QWidget* parent = nullptr);
    ~DropdownPopup() override;

    QLineEdit* searchField() const { return m_search; }
    QListView* listView() const { return m_list; }

    // The search field's hint, also its accessible name, and the icon drawn in front of it.
    void setSearchHint(const QString& hint);
    void setSearchIcon(const QIcon& icon);

    void setModel(QAbstractItemModel* model);
    void setRowHeight(int pixels);
    int rowHeight() const;
    void setMaximumPopupHeight(int pixels) { m_maxHeight = pixels; }
    // How long the search text must stay unchanged before `searchTextSettled`.
    void setSettleInterval(int milliseconds);

    // The tinted row (-1: none) and its tint.
    void setHighlightedRow(int row);
    int highlightedRow() const;
    void setHighlightColor(const QColor& color);

    // Shows the popup under `anchor`, as wide as it (above it when there is no room below).
    void openBelow(QWidget* anchor);
    // Height the popup takes for the current number of rows.
    int popupHeight() const;

Q_SIGNALS:
    void opened();
    // However the popup went: Escape, a click outside, a row chosen, or `close()`.
    void closed();
    // The search text has not changed for the settle interval.
    void searchTextSettled(const QString& text);
    // A row was clicked. (Keys typed in the search field are the owner's to interpret.)
    void rowActivated(int row);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitHeight();

    QLineEdit* m_search = nullptr;
    QListView* m_list = nullptr;
    DropdownRowDelegate* m_delegate = nullptr;
    QTimer* m_settle = nullptr;
    QPointer<QWidget> m_anchor;
    int m_maxHeight = kDefaultMaxHeight;
    bool m_shown = false;
};

} // namespace kalvory
