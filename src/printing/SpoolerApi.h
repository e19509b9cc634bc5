#pragma once

// The operating system's print spooler, reduced to what receipts need: the names of the printers
// it knows and one raw job per receipt. Plain C++ so that the Windows implementation
// (SpoolerApi_win.cpp) builds without Qt; CUPS serves everywhere else (SpoolerApi_cups.cpp).
// Both calls block while they talk to the spooler: call them off the UI thread.

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kalvory::spooler {

// Name under which every receipt appears in the spooler's queue.
inline constexpr std::string_view jobName = "ESC/POS Print Job";

class SpoolerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The queue is stopped, paused or its printer offline: a job sent now would only wait there.
class QueueOfflineError : public SpoolerError {
public:
    using SpoolerError::SpoolerError;
};

// The spooler reports the printer out of paper: a job sent now would only wait there.
class NoPaperError : public QueueOfflineError {
public:
    using QueueOfflineError::QueueOfflineError;
};

// The queue is not known to the spooler (the printer was removed).
class UnknownPrinterError : public SpoolerError {
public:
    using SpoolerError::SpoolerError;
};

// Names (UTF-8) of the printer queues the spooler offers, in its order, each once.
std::vector<std::string> listPrinters();

// Sends the bytes unchanged as one raw job named `jobName` to the queue `printer`, then waits
// (up to `jobLimit`) until the spooler has finished the job, so that a receipt counts as printed
// only once it left the queue: a second press meanwhile cannot print it twice. A job still waiting
// when the limit passes is left to the spooler. Throws QueueOfflineError, sending nothing, when the
// spooler reports the queue stopped, paused, not accepting jobs or its printer offline (NoPaperError
// when out of paper); a job the spooler stops, aborts or reports out of paper is cancelled and ends
// in the same errors. A job that fails half-way is cancelled, never left to print half a receipt.
void printRaw(const std::string& printer, const std::vector<std::uint8_t>& bytes,
              std::chrono::milliseconds jobLimit = std::chrono::seconds(10));

} // namespace kalvory::spooler
