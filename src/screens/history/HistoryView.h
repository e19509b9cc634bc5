#pragma once

#include <QWidget>

class QListView;
class QStackedWidget;

namespace kalvory {

class HistoryController;
class SalesListModel;
class ServiceRegistry;

// The history screen: header (back, title, "Sync To Cloud", refresh) over a progress circle, the
// empty notice or the list of sale cards. Cards are painted by a delegate; an expanded card's
// details are a real widget placed over its row.
class HistoryView final : public QWidget {
    Q_OBJECT
public:
    explicit HistoryView(ServiceRegistry& registry, QWidget* parent = nullptr);
    ~HistoryView() override;

    QListView* list() const { return m_list; }
    SalesListModel* model() const { return m_model; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showState();
    void placeDetails(int row, bool expanded);
    void rebuildDetails();

    HistoryController* m_controller = nullptr;
    SalesListModel* m_model = nullptr;
    QStackedWidget* m_body = nullptr;
    QListView* m_list = nullptr;
    int m_fontPx = 14;
};

} // namespace kalvory
