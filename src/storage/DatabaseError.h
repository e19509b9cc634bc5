#pragma once

#include <QString>

#include <stdexcept>

namespace kalvory {

// Every failure of the offline database: opening, a statement, a constraint, a row that cannot be
// read back. The message is meant for the debug log and, where a screen shows it, for the user.
class DatabaseError final : public std::runtime_error {
public:
    // `explained`: the message says in plain words what is wrong with the file or its disk and
    // where (read-only, full, a folder in the way), so that a screen can show it as it is.
    explicit DatabaseError(const QString& message, bool explained = false)
        : std::runtime_error(message.toStdString()), m_explained(explained) {}
    explicit DatabaseError(const std::string& message, bool explained = false)
        : std::runtime_error(message), m_explained(explained) {}

    QString message() const { return QString::fromUtf8(what()); }
    bool isExplained() const { return m_explained; }

    // What to add to an action's own failure notice: the plain account of a file or disk problem
    // after a blank line, or nothing for any other failure (its text is for the log).
    static QString reasonFor(const std::exception& e) {
        const auto* database = dynamic_cast<const DatabaseError*>(&e);
        return database && database->m_explained ? QStringLiteral("\n\n") + database->message() : QString();
    }

private:
    bool m_explained = false;
};

} // namespace kalvory
