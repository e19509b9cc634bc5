#pragma once

#include "domain/records/Ledger.h"

#include <QWidget>

#include <vector>

class QPushButton;
class QStringListModel;
class QToolButton;

namespace kalvory {

class DropdownPopup;
class HomeController;

// The payment dialog's "CREDIT PARTY (DR)" control: closed, it shows the chosen party's name (or
// the hint) with a clear button beside it; open, a searchable popup below it listing the parties
// that match the search, filtered again when the search text has settled. What it shows comes
// from the counter; choosing or clearing goes to the counter.
class CreditPartyDropdown final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPopupHeight = 350;

    CreditPartyDropdown(HomeController& controller, QWidget* parent);

    DropdownPopup* popup() const { return m_popup; }
    bool isOpen() const;
    void open();
    void close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showChosenParty();
    void filter(const QString& search);
    void choose(int row);

    HomeController& m_controller;
    QPushButton* m_field;
    QToolButton* m_clear;
    DropdownPopup* m_popup;
    QStringListModel* m_model;
    std::vector<Ledger> m_shown; // the rows of the list, in order
    QString m_filteredFor;       // the search text the rows were filtered for
};

} // namespace kalvory
