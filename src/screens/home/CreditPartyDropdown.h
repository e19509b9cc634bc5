#pragma once

#include "domain/records/Ledger.h"

#include <QTimer>
#include <QWidget>

#include <vector>

class QFrame;
class QLineEdit;
class QListView;
class QPushButton;
class QStringListModel;
class QToolButton;

namespace kalvory {

class HomeController;

// The payment dialog's "CREDIT PARTY (DR)" control: closed, it shows the chosen party's name (or
// the hint) with a clear button beside it; open, a popup below it with a search field and the
// parties matching it, filtered again 700 ms after the search text last changed. What it shows
// comes from the counter; choosing or clearing goes to the counter.
class CreditPartyDropdown final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSearchDelayMs = 700;
    static constexpr int kMaxPopupHeight = 350;

    CreditPartyDropdown(HomeController& controller, QWidget* parent);

    bool isOpen() const;
    void open();
    void close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showChosenParty();
    void filter();
    void choose(int row);

    HomeController& m_controller;
    QPushButton* m_field;
    QToolButton* m_clear;
    QFrame* m_popup;
    QLineEdit* m_search;
    QListView* m_list;
    QStringListModel* m_model;
    QTimer m_searchDelay;
    std::vector<Ledger> m_shown; // the rows of the list, in order
};

} // namespace kalvory
