#pragma once

// Scripted stand-ins for the dialog and notice interfaces, for controller tests: they answer from a
// queue the test fills and record every call, so a test can assert what the user was asked and told.

#include "framework/Dialogs.h"
#include "framework/Notifier.h"

#include <QStringList>

#include <deque>
#include <optional>

namespace kalvory::testing {

class FakeNotifier final : public Notifier {
public:
    struct Notice {
        enum class Kind { Success, Error } kind;
        QString title; // as shown: the default title when none was given
        QString message;
    };

    void success(const QString& message, const QString& title = {}) override {
        notices.push_back({Notice::Kind::Success, title.isEmpty() ? QStringLiteral("Success") : title, message});
    }
    void error(const QString& message, const QString& title = {}) override {
        notices.push_back({Notice::Kind::Error, title.isEmpty() ? QStringLiteral("Error") : title, message});
    }

    std::optional<Notice> last() const { return notices.empty() ? std::nullopt : std::optional(notices.back()); }
    int errorCount() const {
        int n = 0;
        for (const auto& notice : notices)
            n += notice.kind == Notice::Kind::Error;
        return n;
    }

    std::vector<Notice> notices;
};

// Answers confirmations from `confirmAnswers` (false when the queue is empty) and records what was
// asked. Further dialogs that features add to the Dialogs interface are scripted here the same way.
class FakeDialogs : public Dialogs {
public:
    QCoro::Task<bool> confirm(QString title, QString, QString message, QString confirmLabel) override {
        confirmations.push_back({title, message, confirmLabel});
        bool answer = false;
        if (!confirmAnswers.empty()) {
            answer = confirmAnswers.front();
            confirmAnswers.pop_front();
        }
        co_return answer;
    }

    void showBottomSheet(BottomAlert alert) override {
        sheet = std::move(alert);
        ++sheetsShown;
    }
    void closeBottomSheet() override { sheet.reset(); }

    struct Confirmation {
        QString title;
        QString message;
        QString confirmLabel;
    };
    std::deque<bool> confirmAnswers;
    std::vector<Confirmation> confirmations;
    std::optional<BottomAlert> sheet; // the sheet on show; a test presses its buttons through it
    int sheetsShown = 0;

    // --- printer sheet ---
    // Answers from `printerAnswers` (closed without a choice when the queue is empty) and records
    // the rows each sheet showed.
    QCoro::Task<std::optional<int>> choosePrinter(QList<PrinterChoice> printers) override {
        printerSheets.push_back(std::move(printers));
        std::optional<int> answer;
        if (!printerAnswers.empty()) {
            answer = printerAnswers.front();
            printerAnswers.pop_front();
        }
        co_return answer;
    }
    std::deque<std::optional<int>> printerAnswers;
    std::vector<QList<PrinterChoice>> printerSheets;
    // --- end printer sheet ---
};

} // namespace kalvory::testing
