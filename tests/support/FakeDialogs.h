#pragma once

// Scripted stand-ins for the dialog and notice interfaces, for controller tests: they answer from a
// queue the test fills and record every call, so a test can assert what the user was asked and told.

#include "framework/Dialogs.h"
#include "framework/ServiceRegistry.h"
#include "screens/home/dialogs/CounterDialogs.h"
#include "screens/home/dialogs/QuantityDialogController.h"
#include "support/FakeNotifier.h"
#include "support/FakePrinterDialogs.h"

#include <QStringList>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <deque>
#include <memory>
#include <optional>

namespace kalvory::testing {

// Answers confirmations from `confirmAnswers` (false when the queue is empty) and records what was
// asked. Further dialogs that features add to the Dialogs interfaces are scripted here the same way.
// One object serves the general, the counter's and the printer sheet's interfaces.
class FakeDialogs : public Dialogs, public CounterDialogs, public FakePrinterDialogs {
public:
    // A new one in `registry`, found there as each of the three interfaces.
    static FakeDialogs& installIn(ServiceRegistry& registry, ServiceRegistry::Lifetime lifetime) {
        auto* dialogs = static_cast<FakeDialogs*>(registry.put<Dialogs>(std::make_unique<FakeDialogs>(), lifetime));
        registry.alias<CounterDialogs>(*dialogs, lifetime);
        registry.alias<PrinterDialogs>(*dialogs, lifetime);
        return *dialogs;
    }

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

    // --- sale counter dialogs ---
    // Quantity dialog: each entry of `quantityTexts` is typed into the dialog's field and submitted;
    // a text the dialog refuses is recorded in `quantityErrors` and the next entry is typed into
    // the same dialog. A none entry (or an empty queue) closes the dialog with Escape.
    // With `holdOpen`, the quantity and batch dialogs stay on show, their answer not yet given,
    // until the test calls `closeHeld()` (the cashier still has the dialog in front of them).
    QCoro::Task<std::optional<double>> askQuantity(QuantityDialogController& form, QString itemLine) override {
        quantityDialogs.push_back(itemLine);
        if (holdOpen) {
            auto closed = waitUntilClosed();
            co_await std::move(closed);
        }
        std::optional<double> result;
        QObject::connect(&form, &QuantityDialogController::submitted, &form, [&result](double q) { result = q; });
        while (!result && !quantityTexts.empty()) {
            const std::optional<QString> text = quantityTexts.front();
            quantityTexts.pop_front();
            if (!text) {
                break;
            }
            form.quantityController->userEdited(*text);
            form.validateAndSubmit();
            if (!result) {
                quantityErrors.push_back(form.errorMessage());
            }
        }
        co_return result;
    }
    // Batch dialog: answers from `batchAnswers` (Escape when empty) and records what it showed.
    QCoro::Task<std::optional<BatchChoice>> chooseBatch(QString itemLine, std::vector<BatchRow> rows) override {
        batchDialogs.push_back({itemLine, std::move(rows)});
        if (holdOpen) {
            auto closed = waitUntilClosed();
            co_await std::move(closed);
        }
        std::optional<BatchChoice> answer;
        if (!batchAnswers.empty()) {
            answer = batchAnswers.front();
            batchAnswers.pop_front();
        }
        co_return answer;
    }
    void showBatchList(QString itemLine, std::vector<BatchRow> rows) override {
        batchLists.push_back({itemLine, std::move(rows)});
    }
    struct BatchDialog {
        QString itemLine;
        std::vector<BatchRow> rows;
    };
    // Held bills list: answers from `heldBillAnswers` (Escape when empty) and records what it showed.
    QCoro::Task<std::optional<int>> chooseHeldBill(std::vector<HeldBillListRow> rows) override {
        heldBillLists.push_back(std::move(rows));
        std::optional<int> answer;
        if (!heldBillAnswers.empty()) {
            answer = heldBillAnswers.front();
            heldBillAnswers.pop_front();
        }
        co_return answer;
    }
    std::deque<std::optional<int>> heldBillAnswers;
    std::vector<std::vector<HeldBillListRow>> heldBillLists;
    bool holdOpen = false;
    void closeHeld() {
        holdOpen = false;
        held.start(0);
    }
    // Awaits the timer itself, not its timeout signal: QCoro's signal awaiter binds the signal's
    // private tag to a null reference, which the sanitizer build stops at. The timer runs (an hour)
    // while a dialog is held; closeHeld restarts it to fire now, resuming every held dialog.
    QCoro::Task<> waitUntilClosed() {
        if (!held.isActive()) {
            held.setSingleShot(true);
            held.start(std::chrono::hours(1));
        }
        co_await held;
    }
    QTimer held;
    std::deque<std::optional<QString>> quantityTexts;
    QStringList quantityDialogs;
    QStringList quantityErrors;
    std::deque<std::optional<BatchChoice>> batchAnswers;
    std::vector<BatchDialog> batchDialogs;
    std::vector<BatchDialog> batchLists;
    // --- end sale counter dialogs ---

    // --- date picker ---
    // Answers from `dateAnswers` (cancelled when the queue is empty) and records what each picker
    // was opened with.
    QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate first, QDate last) override {
        datePickers.push_back({initial, first, last});
        std::optional<QDate> answer;
        if (!dateAnswers.empty()) {
            answer = dateAnswers.front();
            dateAnswers.pop_front();
        }
        co_return answer;
    }
    struct DatePicker {
        QDate initial;
        QDate first;
        QDate last;
    };
    std::deque<std::optional<QDate>> dateAnswers;
    std::vector<DatePicker> datePickers;
    // --- end date picker ---
};

} // namespace kalvory::testing
