#pragma once

// A scripted stand-in for the notice interface: it records every notice, so a test can assert what
// the user was told.

#include "framework/Notifier.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace kalvory::testing {

class FakeNotifier final : public Notifier {
public:
    struct Notice {
        enum class Kind { Success, Error } kind;
        QString title; // as shown: the default title when none was given
        QString message;
        bool lasting = false; // an alert: stays until dismissed
    };

    void success(const QString& message, const QString& title = {}) override {
        notices.push_back({Notice::Kind::Success, title.isEmpty() ? QStringLiteral("Success") : title, message});
    }
    void error(const QString& message, const QString& title = {}) override {
        notices.push_back({Notice::Kind::Error, title.isEmpty() ? QStringLiteral("Error") : title, message});
    }

    void alert(const QString& message, const QString& title = {}) override {
        notices.push_back({Notice::Kind::Error, title.isEmpty() ? QStringLiteral("Error") : title, message, true});
    }

    std::optional<Notice> last() const { return notices.empty() ? std::nullopt : std::optional(notices.back()); }
    int errorCount() const {
        int n = 0;
        for (const auto& notice : notices) {
            n += notice.kind == Notice::Kind::Error;
        }
        return n;
    }

    // Each notice as "S|title|message" or "E|title|message", in order.
    QStringList texts() const {
        QStringList out;
        for (const auto& n : notices) {
            out << (n.kind == Notice::Kind::Success ? QStringLiteral("S|") : QStringLiteral("E|")) + n.title +
                       QLatin1Char('|') + n.message;
        }
        return out;
    }

    std::vector<Notice> notices;
};

} // namespace kalvory::testing
