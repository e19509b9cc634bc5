#pragma once

#include <QWidget>

class QGridLayout;

namespace kalvory {

class OfflineSyncingController;
class ServiceRegistry;
class SyncCard;

// The sync screen: header with the online badge, the SYNC ALL card and one card per kind.
class OfflineSyncingView final : public QWidget {
    Q_OBJECT
public:
    explicit OfflineSyncingView(ServiceRegistry& registry, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrangeCards();

    QWidget* m_content = nullptr;
    QGridLayout* m_grid = nullptr;
    std::vector<SyncCard*> m_cards;
    int m_columns = 0;
};

} // namespace kalvory
