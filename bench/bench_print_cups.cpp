// Time from handing a receipt to the spooler backend until CUPS has accepted the job, over 20
// prints of a 25-line receipt to the raw test queue (scripts/services.d/cups.sh sets it up).
// Usage: bench_print_cups [queue]   (default: kalvory-test)

#include "domain/receipt/PrintGenerator.h"
#include "printing/PrinterFacility.h"
#include "printing/SpoolerPrinterBackend.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kalvory;

// Builds one receipt, starts the spooler backend, looks up the queue and times 20 prints one after
// another, then reports median, fastest and slowest. A spooler that does not start, an unknown
// queue or a single failed print ends the program with code 1 and no figures.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString queue = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("kalvory-test");

    ReceiptSale sale;
    sale.documentType = "invoice";
    sale.invoiceNumber = "INV-000123";
    sale.createdAt = LocalDateTime::date(2026, 12, 15);
    sale.customerName = "Bench Customer";
    for (int i = 0; i < 25; ++i) {
        ReceiptItem item;
        item.itemName = "Item number " + std::to_string(i) + " with a fairly long name";
        item.rackName = i % 3 == 0 ? std::optional<std::string>("R" + std::to_string(i)) : std::nullopt;
        item.quantity = 1 + i % 4;
        item.priceInc = 49.5 + i;
        item.total = item.quantity * item.priceInc;
        // Prices include 5 % tax, so dividing by 1.05 gives the net value. Item 5 has quantity 2
        // at 54.5: total 109, net about 103.81, tax about 5.19.
        item.grossValue = item.total / 1.05;
        item.taxableValue = item.grossValue;
        item.taxAmount = item.total - item.grossValue;
        sale.items.push_back(item);
        sale.grandTotal += item.total;
    }
    Company company;
    company.name = "KALVORY BENCH STORES";
    company.address = "1 Bench Road";
    // Generated once before the loop, so laying out the receipt is not part of the times.
    const escpos::Bytes receipt = PrintGenerator::generate(company, sale);
    const QByteArray bytes = toByteArray(receipt);

    SpoolerPrinterBackend spooler;
    try {
        testing::runTask(spooler.start());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "spooler unavailable: %s\n", e.what());
        return 1;
    }
    const PrinterList printers = spooler.printers();
    // The iterator points into printers, which must stay alive and unchanged while the loop prints
    // through it.
    const auto it =
        std::find_if(printers.cbegin(), printers.cend(), [&](const Printer& p) { return p.address == queue; });
    if (it == printers.cend()) {
        std::fprintf(stderr, "queue %s not found; run scripts/services.d/cups.sh\n", qPrintable(queue));
        return 1;
    }

    constexpr int runs = 20;
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        try {
            testing::runTask(spooler.print(*it, bytes));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "print failed: %s\n", e.what());
            return 1;
        }
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // The number of runs is even, so the median is the mean of the 10th and 11th sorted values; an
    // odd number would need the single middle one.
    const double median = (ms[runs / 2 - 1] + ms[runs / 2]) / 2;
    std::printf("receipt: %zu bytes, %d prints to %s\n", receipt.size(), runs, qPrintable(queue));
    std::printf("hand-over to accepted job: median %.2f ms, min %.2f ms, max %.2f ms\n", median, ms.front(), ms.back());

    // Cleans up after the default queue alone; a run against another queue leaves this file
    // untouched.
    if (queue == QStringLiteral("kalvory-test")) {
        QFile::remove(QStringLiteral("/tmp/kalvory-capture.bin"));
    }
    return 0;
}
