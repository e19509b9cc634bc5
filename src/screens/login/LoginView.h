#pragma once

#include <QWidget>

namespace kalvory {

class ServiceRegistry;

// The sign-in screen: the logo on the left, e-mail, password and LOGIN on the right.
class LoginView final : public QWidget {
    Q_OBJECT
public:
    explicit LoginView(ServiceRegistry& registry, QWidget* parent = nullptr);
};

} // namespace kalvory
