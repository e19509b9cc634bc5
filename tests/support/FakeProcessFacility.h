#pragma once

// A process facility that starts and ends nothing: it records what a restart asked for, and can be
// told to refuse the start.

#include "framework/ProcessFacility.h"

#include <optional>
#include <stdexcept>
#include <vector>

namespace kalvory::testing {

class FakeProcessFacility final : public ProcessFacility {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };

    QString executablePath() const override { return path; }
    QStringList arguments() const override { return runArguments; }
    void startDetached(const QString& program, const QStringList& arguments) override {
        if (!startError.isEmpty()) {
            throw std::runtime_error(startError.toStdString());
        }
        starts.push_back({program, arguments});
    }
    void exit(int code) override { exitCodes.push_back(code); }

    QString path = QStringLiteral("/opt/kalvory/bin/kalvory");
    QStringList runArguments{QStringLiteral("--api-url"), QStringLiteral("http://127.0.0.1:8080/api/")};
    QString startError; // non-empty: the start fails with this reason

    std::vector<Start> starts;
    std::vector<int> exitCodes;
};

} // namespace kalvory::testing
