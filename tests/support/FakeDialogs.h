#pragma once

// Scripted stand-ins for the dialog and notice interfaces, for controller tests: they answer from a
// queue the test fills and record every call, so a test can assert what the user was asked and told.

#include "framework/Dialogs.h"
#include "framework/Notifier.h"
#include "framework/QuantityDialogController.h"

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

    // Each notice as "S|title|message" or "E|title|message", in order.
    QStringList texts() const {
        QStringList out;
        for (const auto& n : notices)
            out << (n.kind == Notice::Kind::Success ? QStringLiteral("S|") : QStringLiteral("E|")) + n.title +
                       QLatin1Char('|') + n.message;
        return out;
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

    // --- sale counter dialogs ---
    // Quantity dialog: each entry of `quantityTexts` is typed into the dialog's field and submitted;
    // a text the dialog refuses is recorded in `quantityErrors` and the next entry is typed into
    // the same dialog. A none entry (or an empty queue) closes the dialog with Escape.
    QCoro::Task<std::optional<double>> askQuantity(QuantityDialogController& form, QString itemLine) override {
        quantityDialogs.push_back(itemLine);
        std::optional<double> result;
        QObject::connect(&form, &QuantityDialogController::submitted, &form, [&result](double q) { result = q; });
        while (!result && !quantityTexts.empty()) {
            const std::optional<QString> text = quantityTexts.front();
            quantityTexts.pop_front();
            if (!text)
                break;
            form.quantityController->userEdited(*text);
            form.validateAndSubmit();
            if (!result)
                quantityErrors.push_back(form.errorMessage());
        }
        co_return result;
    }
    // Batch dialog: answers from `batchAnswers` (Escape when empty) and records what it showed.
    QCoro::Task<std::optional<BatchChoice>> chooseBatch(QString itemLine, std::vector<BatchRow> rows) override {
        batchDialogs.push_back({itemLine, std::move(rows)});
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
    std::deque<std::optional<QString>> quantityTexts;
    QStringList quantityDialogs;
    QStringList quantityErrors;
    std::deque<std::optional<BatchChoice>> batchAnswers;
    std::vector<BatchDialog> batchDialogs;
    std::vector<BatchDialog> batchLists;
    // --- end sale counter dialogs ---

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
    // The full sheet: a queued network address (or "Preview") answers first, else as choosePrinter().
    QCoro::Task<PrinterSheetAnswer> printerSheet(QList<PrinterChoice> printers, bool offerPreview) override {
        if (!printerNetworkAnswers.empty()) {
            printerSheets.push_back(std::move(printers));
            PrinterSheetAnswer answer;
            answer.networkAddress = printerNetworkAnswers.front();
            printerNetworkAnswers.pop_front();
            co_return answer;
        }
        if (offerPreview && previewAnswers > 0) {
            printerSheets.push_back(std::move(printers));
            --previewAnswers;
            co_return PrinterSheetAnswer{std::nullopt, {}, true};
        }
        auto sheet = choosePrinter(std::move(printers));
        co_return PrinterSheetAnswer{co_await std::move(sheet), {}, false};
    }
    void showReceiptPreview(QString title, QByteArray bytes, int lineDots) override {
        previews.push_back({std::move(title), std::move(bytes), lineDots});
    }
    struct Preview {
        QString title;
        QByteArray bytes;
        int lineDots = 0;
    };
    std::deque<std::optional<int>> printerAnswers;
    std::deque<QString> printerNetworkAnswers;
    int previewAnswers = 0;
    std::vector<QList<PrinterChoice>> printerSheets;
    std::vector<Preview> previews;
    // --- end printer sheet ---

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
