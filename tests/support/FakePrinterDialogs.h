#pragma once

// A scripted stand-in for the printer sheet: it answers from queues the test fills and records every
// sheet and preview.

#include "printing/PrinterDialogs.h"

#include <deque>
#include <optional>
#include <vector>

namespace kalvory::testing {

class FakePrinterDialogs : public PrinterDialogs {
public:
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
};

} // namespace kalvory::testing
