#pragma once

#include <QString>

#include <stdexcept>

namespace kalvory {

// Every failure of the offline database: opening, a statement, a constraint, a row that cannot be
// read back. The message is meant for the debug log and, where a screen shows it, for the user.
class DatabaseError final : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit DatabaseError(const std::string& message) : std::runtime_error(message) {}

    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace kalvory
