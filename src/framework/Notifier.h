#pragma once

#include <QString>

namespace kalvory {

// Success and error notices at the top of the window. Never waits for the user.
class Notifier {
public:
    virtual ~Notifier() = default;
    // An empty title means the default one ("Success" / "Error").
    virtual void success(const QString& message, const QString& title = {}) = 0;
    virtual void error(const QString& message, const QString& title = {}) = 0;
    // An error the user must not miss (a receipt that did not print): it stays until dismissed or
    // a long while has passed. Falls back to an ordinary error notice.
    virtual void alert(const QString& message, const QString& title = {}) { error(message, title); }
};

} // namespace kalvory
