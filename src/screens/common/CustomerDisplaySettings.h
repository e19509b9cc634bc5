#pragma once

#include <QString>

namespace kalvory {

class LocalStorageService;

// Whether the counter shows the bill to the customer on a second screen, and on which one (by the
// name the system gives the screen; none: any screen but the counter's own). Off until switched
// on. Kept in the settings store; the counter reads it each time it is shown.
struct CustomerDisplayChoice {
    bool on = false;
    QString screen;

    friend bool operator==(const CustomerDisplayChoice&, const CustomerDisplayChoice&) = default;
};

class CustomerDisplaySettings final {
public:
    static inline const QString kKey = QStringLiteral("CUSTOMER_DISPLAY");

    explicit CustomerDisplaySettings(LocalStorageService& storage) : m_storage(storage) {}

    [[nodiscard]] CustomerDisplayChoice choice() const;
    void setChoice(const CustomerDisplayChoice& choice);

private:
    LocalStorageService& m_storage;
};

} // namespace kalvory
