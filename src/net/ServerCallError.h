#pragma once

#include <QString>

#include <stdexcept>

namespace kalvory {

// A server operation that gave no usable data: no answer, an answer refused by the server
// ("status" not true), or an answer whose envelope is not the expected shape.
class ServerCallError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server refused the call because it no longer accepts the sign-in (HTTP 401): nothing works
// until the user signs in again. `serverSaid` is the server's own words ("" when it gave none).
class SignInRefusedError final : public std::runtime_error {
public:
    explicit SignInRefusedError(QString serverSaid)
        : std::runtime_error("The server no longer accepts this sign-in: " + serverSaid.toStdString()),
          m_serverSaid(std::move(serverSaid)) {}
    const QString& serverSaid() const { return m_serverSaid; }

private:
    QString m_serverSaid;
};

} // namespace kalvory
