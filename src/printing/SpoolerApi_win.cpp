// Windows print spooler (winspool). Kept free of Qt so it can be checked with a plain MinGW
// compiler on any machine.

#include "printing/SpoolerApi.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <limits>
#include <vector>

namespace kalvory::spooler {

namespace {

// Converts in two passes, the first only measuring. Empty input returns early because
// MultiByteToWideChar treats a zero length as an error, and the strict flag makes malformed UTF-8
// fail instead of silently naming another printer.
std::wstring toWide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) {
        throw SpoolerError("Printer name is not valid UTF-8");
    }
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string toUtf8(const wchar_t* wide) {
    if (!wide || !*wide) {
        return {};
    }
    // A length of -1 makes the count include the terminating NUL: "abc" measures 4 and is cut back
    // to 3 below. A count of 1 is therefore an empty string, and 0 a failure.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) {
        return {};
    }
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1)); // drop the terminating NUL
    return out;
}

// The code is passed in rather than read here, since calls made while the message is built could
// replace the thread's last error. Without a system text the number stands in, as in "error 1234".
std::string systemError(const std::string& what, DWORD code) {
    wchar_t* text = nullptr;
    const DWORD len =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string detail = len ? toUtf8(text) : std::string();
    // FormatMessageW allocated this buffer itself, so it has to go back through LocalFree.
    if (text) {
        LocalFree(text);
    }
    // System messages end in a line break, which would split the error text.
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r' || detail.back() == ' ')) {
        detail.pop_back();
    }
    return what + ": " + (detail.empty() ? "error " + std::to_string(code) : detail);
}

// Owns one open spooler handle for the length of a print. Copying is disabled because two owners
// would close the same handle twice. If opening fails the constructor throws, so the destructor
// runs only for a handle that was opened.
class PrinterHandle {
public:
    explicit PrinterHandle(const std::string& name) {
        // OpenPrinterW takes a non-const name, hence the local, writable copy.
        std::wstring wide = toWide(name);
        if (!OpenPrinterW(wide.data(), &m_handle, nullptr)) {
            const DWORD code = GetLastError();
            if (code == ERROR_INVALID_PRINTER_NAME) {
                throw UnknownPrinterError(systemError("Printer \"" + name + "\" is not known to the spooler", code));
            }
            throw SpoolerError(systemError("Cannot open printer \"" + name + "\"", code));
        }
    }
    ~PrinterHandle() { ClosePrinter(m_handle); }
    PrinterHandle(const PrinterHandle&) = delete;
    PrinterHandle& operator=(const PrinterHandle&) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle = nullptr;
};

// A paused queue, a printer set to "Use Printer Offline" or one the port monitor reports offline
// would keep the job waiting (and print it, drawer kick and all, whenever it comes back).
void checkReady(const std::string& printer, HANDLE handle) {
    DWORD needed = 0;
    // This call is expected to fail for lack of a buffer; it only reports the size needed for the
    // structure and the strings behind it.
    GetPrinterW(handle, 2, nullptr, 0, &needed);
    if (needed == 0) {
        return; // state unknown: let the job decide
    }
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(handle, 2, buffer.data(), needed, &needed)) {
        return;
    }
    // Points into buffer, which must stay alive and unchanged while info is read.
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    std::string why;
    // Paper comes first, so a printer that is both paused and empty is reported as NoPaperError.
    if (info->Status & PRINTER_STATUS_PAPER_OUT) {
        throw NoPaperError("Printer \"" + printer + "\" is not ready: it reports no paper");
    }
    if (info->Status & PRINTER_STATUS_PAUSED) {
        why = "its queue is paused";
    } else if (info->Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) {
        why = "it is set to be used offline";
    } else if (info->Status & (PRINTER_STATUS_OFFLINE | PRINTER_STATUS_NOT_AVAILABLE)) {
        why = "the printer is offline";
    } else if (info->Status & PRINTER_STATUS_ERROR) {
        why = "the printer reports an error";
    }
    if (!why.empty()) {
        throw QueueOfflineError("Printer \"" + printer + "\" is not ready: " + why);
    }
}

// Waits for the job to leave the queue; see printRaw.
void awaitJob(const std::string& printer, HANDLE handle, DWORD jobId, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        DWORD needed = 0;
        GetJobW(handle, jobId, 1, nullptr, 0, &needed);
        if (needed == 0) {
            return; // gone from the queue: printed
        }
        std::vector<BYTE> buffer(needed);
        if (!GetJobW(handle, jobId, 1, buffer.data(), needed, &needed)) {
            return;
        }
        // Status is a set of bits, so several can be on at once and the order of the tests
        // decides: a job marked both out of paper and offline ends in NoPaperError.
        const DWORD status = reinterpret_cast<const JOB_INFO_1W*>(buffer.data())->Status;
        if (status & (JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE | JOB_STATUS_DELETED)) {
            return;
        }
        const auto cancel = [&] { SetJobW(handle, jobId, 0, nullptr, JOB_CONTROL_DELETE); };
        if (status & JOB_STATUS_PAPEROUT) {
            cancel();
            throw NoPaperError("Printer \"" + printer + "\" reports no paper; the job was cancelled");
        }
        if (status & (JOB_STATUS_OFFLINE | JOB_STATUS_BLOCKED_DEVQ | JOB_STATUS_USER_INTERVENTION)) {
            cancel();
            throw QueueOfflineError("Printer \"" + printer + "\" is offline; the job was cancelled");
        }
        if (status & JOB_STATUS_ERROR) {
            cancel();
            throw SpoolerError("Printer \"" + printer + "\" reported an error with the job; it was cancelled");
        }
        // Tested after the status, so a problem seen in the last round still cancels the job and a
        // zero limit still looks once.
        if (std::chrono::steady_clock::now() >= deadline) {
            return; // still queued: the spooler prints it when it can
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

std::vector<std::string> listPrinters() {
    // Covers printers installed on this machine as well as connections to shared ones.
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD count = 0;
    EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
    if (needed == 0) {
        return {};
    }
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &count)) {
        throw SpoolerError(systemError("Cannot list the spooler's printers", GetLastError()));
    }

    std::vector<std::string> names;
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        std::string name = toUtf8(info[i].pPrinterName);
        // A name is kept at its first appearance, which preserves the spooler's order.
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

void printRaw(const std::string& printer, const std::vector<std::uint8_t>& bytes, std::chrono::milliseconds jobLimit) {
    // Declared first so that it closes last, on each way out: checking, writing, aborting and
    // waiting all go through this handle.
    PrinterHandle handle(printer);
    checkReady(printer, handle.get());

    // Both strings live in local buffers because DOC_INFO_1W holds plain, writable pointers to
    // them.
    std::wstring docName = toWide(std::string(jobName));
    // RAW tells the spooler to pass the bytes on without rendering them.
    std::wstring dataType = L"RAW";
    DOC_INFO_1W doc{};
    doc.pDocName = docName.data();
    doc.pOutputFile = nullptr;
    doc.pDatatype = dataType.data();
    // The returned job number is kept for awaitJob; 0 means that no job was started and there is
    // nothing to abort.
    const DWORD jobId = StartDocPrinterW(handle.get(), 1, reinterpret_cast<LPBYTE>(&doc));
    if (jobId == 0) {
        throw SpoolerError(systemError("Cannot start the print job on \"" + printer + "\"", GetLastError()));
    }

    // A job that fails part-way is deleted, not ended: ending it would print the half that got through.
    const auto fail = [&](const std::string& what) {
        // Read before AbortPrinter, which may set a last error of its own.
        const DWORD code = GetLastError();
        AbortPrinter(handle.get());
        throw SpoolerError(systemError(what, code));
    };
    if (!StartPagePrinter(handle.get())) {
        fail("Cannot start the print job on \"" + printer + "\"");
    }

    std::size_t sent = 0;
    // WritePrinter may take less than it was offered, so the loop advances by what was written: of
    // 5000 bytes with 4096 taken, the next round offers 904. A successful call that wrote nothing
    // counts as a failure, or the loop would never end.
    while (sent < bytes.size()) {
        // The size parameter is 32 bits wide, so a larger remainder is capped instead of being cut
        // off by the cast.
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - sent, std::numeric_limits<DWORD>::max()));
        DWORD written = 0;
        if (!WritePrinter(handle.get(), const_cast<std::uint8_t*>(bytes.data() + sent), chunk, &written) ||
            written == 0) {
            fail("Cannot send the receipt to \"" + printer + "\"");
        }
        sent += written;
    }
    if (!EndPagePrinter(handle.get())) {
        fail("Cannot finish the print job on \"" + printer + "\"");
    }
    if (!EndDocPrinter(handle.get())) {
        throw SpoolerError(systemError("The spooler did not accept the job for \"" + printer + "\"", GetLastError()));
    }
    // Waiting starts only after the document is ended, because until then the spooler still
    // expects more data for the job.
    awaitJob(printer, handle.get(), jobId, jobLimit);
}

} // namespace kalvory::spooler
