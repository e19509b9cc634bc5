/*
 * Lists the CUPS queues and sends a receipt to one of them as a raw job. A print looks the queue
 * up, refuses it if it is not ready, creates a job, writes the bytes as its single document and
 * then polls the job until it ends or the limit passes. The destination found at the start is used
 * by all these steps and must outlive the wait, since cancelling needs it too. Failures leave as
 * the exception types the caller tells apart.
 */
#include "printing/SpoolerApi.h"

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace kalvory::spooler {

namespace {

// Reads the outcome of the latest CUPS call, so it must run before another CUPS call replaces that
// text.
std::string lastCupsError(const std::string& what) {
    const char* detail = cupsLastErrorString();
    return what + ": " + (detail && *detail ? detail : "unknown CUPS error");
}

// cupsFreeDests needs the array length, so the deleter carries it: the number found for a list, 1
// for a single named destination.
struct DestsDeleter {
    int count = 0;
    void operator()(cups_dest_t* dests) const { cupsFreeDests(count, dests); }
};

// A stopped queue, one that refuses jobs, or a printer the backend reported offline would keep the
// job waiting (and print it, drawer kick and all, whenever it comes back).
// The state reasons of a printer or of a job that say the paper ran out.
bool reportsNoPaper(const std::string& reasons) {
    // Matching substrings also catches reasons with a severity suffix: "media-empty-warning"
    // counts just like "media-empty".
    return reasons.find("media-empty") != std::string::npos || reasons.find("media-needed") != std::string::npos;
}

void checkReady(const std::string& printer, const cups_dest_t& dest) {
    // An option that is not set becomes an empty string, which matches none of the tests below, so
    // an unknown state does not block the print.
    const auto option = [&](const char* name) {
        const char* value = cupsGetOption(name, dest.num_options, dest.options);
        return std::string(value ? value : "");
    };
    const std::string state = option("printer-state");
    const std::string accepting = option("printer-is-accepting-jobs");
    const std::string reasons = option("printer-state-reasons");
    std::string why;
    // Tested before the stopped state, since a queue can report both: "5" together with
    // "media-empty" ends in NoPaperError, the more specific error.
    if (reportsNoPaper(reasons)) {
        throw NoPaperError("Printer \"" + printer + "\" is not ready: it reports no paper");
    }
    // IPP numbers the stopped printer state 5; the option carries it as text.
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

// The job's state as the scheduler reports it; IPP_JSTATE_COMPLETED when it cannot say (a job
// purged from its history right after it ended).
ipp_jstate_t jobState(int jobId, std::string& reasons) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const wanted[] = {"job-state", "job-state-reasons"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    // cupsDoRequest frees the request itself, so only the response needs an owner.
    std::unique_ptr<ipp_t, decltype(&ippDelete)> response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"), &ippDelete);
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        return IPP_JSTATE_COMPLETED;
    }
    // Emptied for each answer, so that reasons from an earlier poll cannot decide this one.
    reasons.clear();
    if (ipp_attribute_t* why = ippFindAttribute(response.get(), "job-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(why); ++i) {
            reasons += std::string(ippGetString(why, i, nullptr)) + " ";
        }
    }
    ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
    return state ? static_cast<ipp_jstate_t>(ippGetInteger(state, 0)) : IPP_JSTATE_COMPLETED;
}

// Waits for the job to leave the queue; see printRaw.
void awaitJob(const std::string& printer, cups_dest_t& dest, int jobId, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string reasons;
    // The state is read before the deadline is tested, so even a zero limit looks at the job once.
    // With a limit of 10 seconds and pauses of 100 ms there are about a hundred polls at most.
    for (;;) {
        const ipp_jstate_t state = jobState(jobId, reasons);
        if (state == IPP_JSTATE_COMPLETED) {
            return;
        }
        const auto cancel = [&] { cupsCancelDestJob(CUPS_HTTP_DEFAULT, &dest, jobId); };
        if (reportsNoPaper(reasons)) {
            cancel();
            throw NoPaperError("Printer \"" + printer + "\" reports no paper; the job was cancelled");
        }
        if (state == IPP_JSTATE_HELD && reasons.find("authentication") != std::string::npos) {
            cancel(); // nobody at a counter answers the spooler's password question
            throw SpoolerError("The spooler did not print the job on \"" + printer + "\" (" + reasons +
                               "); it was cancelled");
        }
        if (state == IPP_JSTATE_STOPPED) {
            cancel();
            throw QueueOfflineError("Printer \"" + printer + "\" stopped the job (" + reasons + "); it was cancelled");
        }
        // The job has already ended in these states, so there is nothing left to cancel.
        if (state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_CANCELED) {
            throw SpoolerError("The spooler did not print the job on \"" + printer + "\" (" + reasons + ")");
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return; // still queued: the spooler prints it when it can
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

std::vector<std::string> listPrinters() {
    cups_dest_t* raw = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &raw);
    std::unique_ptr<cups_dest_t, DestsDeleter> dests(raw, DestsDeleter{count});
    // An empty result is an error only when CUPS reports one; its "not found" status just means
    // there are no queues and gives an empty list.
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

void printRaw(const std::string& printer, const std::vector<std::uint8_t>& bytes, std::chrono::milliseconds jobLimit) {
    // Copied because a string_view promises no terminating NUL, which the C calls below rely on.
    const std::string title(jobName);
    std::unique_ptr<cups_dest_t, DestsDeleter> dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr),
                                                    DestsDeleter{1});
    if (!dest) {
        throw UnknownPrinterError(lastCupsError("Printer \"" + printer + "\" is not known to the spooler"));
    }
    // Runs before a job exists, so a refusal leaves nothing in the queue to clean up.
    checkReady(printer, *dest);

    std::unique_ptr<cups_dinfo_t, decltype(&cupsFreeDestInfo)> info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()),
                                                                    &cupsFreeDestInfo);
    if (!info) {
        throw SpoolerError(lastCupsError("Cannot reach printer \"" + printer + "\""));
    }

    int jobId = 0;
    // IPP success codes run up to OK_CONFLICTING; anything above is a failure. The jobId filled in
    // here names the job in the later steps.
    if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest.get(), info.get(), &jobId, title.c_str(), 0, nullptr) >
        IPP_STATUS_OK_CONFLICTING) {
        throw SpoolerError(lastCupsError("Cannot create a print job on \"" + printer + "\""));
    }

    // Takes the error text first, because cancelling is a CUPS call too and may overwrite it. It
    // always throws, so no step runs after a failed one.
    const auto abandon = [&](const std::string& what) {
        const std::string message = lastCupsError(what);
        cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest.get(), jobId);
        throw SpoolerError(message);
    };

    // The raw format keeps filters from converting the printer commands, and the final 1 marks
    // this as the job's last document.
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
    awaitJob(printer, *dest, jobId, jobLimit);
}

} // namespace kalvory::spooler
