#include "printing/SpoolerApi.h"

#include <cups/cups.h>

#include <algorithm>
#include <memory>

namespace kalvory::spooler {

namespace {

std::string lastCupsError(const std::string& what) {
    const char* detail = cupsLastErrorString();
    return what + ": " + (detail && *detail ? detail : "unknown CUPS error");
}

struct DestsDeleter {
    int count = 0;
    void operator()(cups_dest_t* dests) const { cupsFreeDests(count, dests); }
};

// A stopped queue, one that refuses jobs, or a printer the backend reported offline would keep the
// job waiting (and print it, drawer kick and all, whenever it comes back).
void checkReady(const std::string& printer, const cups_dest_t& dest) {
    const auto option = [&](const char* name) {
        const char* value = cupsGetOption(name, dest.num_options, dest.options);
        return std::string(value ? value : "");
    };
    const std::string state = option("printer-state");
    const std::string accepting = option("printer-is-accepting-jobs");
    const std::string reasons = option("printer-state-reasons");
    std::string why;
    if (reasons.find("media-empty") != std::string::npos || reasons.find("media-needed") != std::string::npos) {
        throw NoPaperError("Printer \"" + printer + "\" is not ready: it reports no paper");
    }
    if (state == "5") {
        why = "its queue is stopped";
    } else if (accepting == "false" || accepting == "0") {
        why = "its queue does not accept jobs";
    } else if (reasons.find("offline") != std::string::npos) {
        why = "the printer is offline";
    } else if (reasons.find("paused") != std::string::npos) {
        why = "its queue is paused";
    }
    if (!why.empty()) {
        throw QueueOfflineError("Printer \"" + printer + "\" is not ready: " + why);
    }
}

} // namespace

std::vector<std::string> listPrinters() {
    cups_dest_t* raw = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &raw);
    std::unique_ptr<cups_dest_t, DestsDeleter> dests(raw, DestsDeleter{count});
    if (count == 0 && cupsLastError() > IPP_STATUS_OK_CONFLICTING && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        throw SpoolerError(lastCupsError("Cannot list the spooler's printers"));
    }

    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const cups_dest_t& d = raw[i];
        // Instances are saved option sets of a queue, not printers of their own.
        if (d.instance || !d.name) {
            continue;
        }
        if (std::find(names.begin(), names.end(), d.name) == names.end()) {
            names.emplace_back(d.name);
        }
    }
    return names;
}

void printRaw(const std::string& printer, const std::vector<std::uint8_t>& bytes) {
    const std::string title(jobName);
    std::unique_ptr<cups_dest_t, DestsDeleter> dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr),
                                                    DestsDeleter{1});
    if (!dest) {
        throw UnknownPrinterError(lastCupsError("Printer \"" + printer + "\" is not known to the spooler"));
    }
    checkReady(printer, *dest);

    std::unique_ptr<cups_dinfo_t, decltype(&cupsFreeDestInfo)> info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()),
                                                                    &cupsFreeDestInfo);
    if (!info) {
        throw SpoolerError(lastCupsError("Cannot reach printer \"" + printer + "\""));
    }

    int jobId = 0;
    if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest.get(), info.get(), &jobId, title.c_str(), 0, nullptr) >
        IPP_STATUS_OK_CONFLICTING) {
        throw SpoolerError(lastCupsError("Cannot create a print job on \"" + printer + "\""));
    }

    const auto abandon = [&](const std::string& what) {
        const std::string message = lastCupsError(what);
        cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest.get(), jobId);
        throw SpoolerError(message);
    };

    if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get(), jobId, title.c_str(), CUPS_FORMAT_RAW, 0,
                              nullptr, 1) != HTTP_STATUS_CONTINUE) {
        abandon("Cannot start the print job on \"" + printer + "\"");
    }
    if (!bytes.empty() && cupsWriteRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(bytes.data()),
                                               bytes.size()) != HTTP_STATUS_CONTINUE) {
        abandon("Cannot send the receipt to \"" + printer + "\"");
    }
    if (cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get()) > IPP_STATUS_OK_CONFLICTING) {
        abandon("The spooler did not accept the job for \"" + printer + "\"");
    }
}

} // namespace kalvory::spooler
