#pragma once

#include <QWidget>

namespace kalvory {

class ServiceRegistry;

// The start screen: only the logo, centred on white.
class SplashView final : public QWidget {
    Q_OBJECT
public:
    explicit SplashView(ServiceRegistry& registry, QWidget* parent = nullptr);
};

} // namespace kalvory
