#pragma once

#include <QWidget>

namespace kalvory {

// Stands in for a screen that is not built yet: it shows the route's name.
class PlaceholderView final : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderView(const QString& route, QWidget* parent = nullptr);
};

} // namespace kalvory
