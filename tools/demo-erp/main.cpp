// kalvory-demo-erp: a small ERP server on 127.0.0.1 for demonstrations and tests of the counter
// application. See --help.

#include "demo-erp/DemoErp.h"

#include <boost/json/parse.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>

using kalvory::demoerp::DemoErp;
using kalvory::demoerp::DemoErpConfig;
using kalvory::demoerp::DemoUser;

namespace {

// Order matters here: main() copies these entries into config.users, where --user1-* options
// change entry 0 and --user2-* options entry 1, and printHelp() reads the same two by index.
const DemoUser kDefaultUsers[] = {
    {"Anita Sharma", "cashier@kalvory.demo", "cashier123", {"Batch", "Use New Batch", "Use Margin From MRP"}},
    {"Ravi Kumar", "orders@kalvory.demo", "orders123", {"Offline Order"}},
};

// Puts a comma before an entry once the result holds text, so {"Batch", "Use New Batch"} becomes
// "Batch,Use New Batch" with no comma at either end.
std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& s : list) {
        out += (out.empty() ? "" : ",") + s;
    }
    return out;
}

// Cuts at each comma and keeps the pieces as they are: spaces are not trimmed and empty pieces
// stay, so "A,,B" gives "A", "" and "B".
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (c == ',') {
            out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last piece has no comma after it and is added here. "A," gives "A" and "", while an
    // empty text gives an empty list, which is how a user ends up with no types.
    if (!current.empty() || !out.empty()) {
        out.push_back(current);
    }
    return out;
}

void printHelp() {
    // The six %s are filled by position, so an added default needs its argument in the same order,
    // and a literal percent sign in the text has to be doubled. The strings from joined() are
    // temporaries that live until printf returns, which keeps their c_str() valid.
    std::printf(
        "Usage: kalvory-demo-erp [options]\n"
        "\n"
        "A demo ERP server for the KALVORY counter application, on 127.0.0.1 only.\n"
        "Endpoints: POST http://127.0.0.1:PORT/api/<endpoint> with a JSON object; the client's\n"
        "base URL is http://127.0.0.1:PORT/api/\n"
        "\n"
        "Options:\n"
        "  --port N              port to listen on (default 8088); 0 picks a free port. The chosen\n"
        "                        port is printed on stdout as \"listening on 127.0.0.1:PORT\"\n"
        "  --products N          catalogue size (default 1000)\n"
        "  --page-size N         products per page of get-offline-products (default 100)\n"
        "  --seed N              seed of the generated catalogue and parties (default 42)\n"
        "  --invoice-start N     next invoice number before any upload (default 1001)\n"
        "  --state-dir DIR       where accepted invoices (uploads.jsonl) and sign-ins are kept\n"
        "                        (default ./demo-erp-state)\n"
        "  --user1-name TEXT     first demo user, an invoicing cashier with batch pricing\n"
        "  --user1-email TEXT      (default %s)\n"
        "  --user1-password TEXT   (default %s)\n"
        "  --user1-types LIST      comma-separated user types (default %s)\n"
        "  --user2-name TEXT     second demo user, taking orders\n"
        "  --user2-email TEXT      (default %s)\n"
        "  --user2-password TEXT   (default %s)\n"
        "  --user2-types LIST      (default %s)\n"
        "  --fault JSON          a scripted failure, repeatable, for tests, e.g.\n"
        "                        '{\"endpoint\":\"place-offline-kalvory\",\"mode\":\"status-false\",\"after\":1}'\n"
        "                        refuses the second upload, and\n"
        "                        '{\"endpoint\":\"get-offline-products\",\"match\":{\"page\":2},\"mode\":\"html\"}'\n"
        "                        answers product page 2 with an HTML error page.\n"
        "                        Keys: endpoint (or \"*\"), mode (delay, status-false, refuse, html,\n"
        "                        malformed, drop, raw), match, after, count (0 = every time; default 1),\n"
        "                        delay_ms, http_status, msg, body, content_type.\n"
        "  --no-control          switch off the loopback control endpoints:\n"
        "                        POST /__control (a rule or a list of rules, as --fault),\n"
        "                        POST /__control/reset, POST /__control/revoke (every\n"
        "                        sign-in issued so far is refused), GET /__control/state\n"
        "  --quiet               no request log on stderr\n"
        "  --help                this text\n",
        kDefaultUsers[0].email.c_str(), kDefaultUsers[0].password.c_str(), joined(kDefaultUsers[0].userTypes).c_str(),
        kDefaultUsers[1].email.c_str(), kDefaultUsers[1].password.c_str(), joined(kDefaultUsers[1].userTypes).c_str());
}

// Exits with 2, which keeps a wrong command line apart from a server that could not run (1). Being
// noreturn, it lets number() and the next() lambda end without a return value on their error path.
// It is called before the server exists, so nothing has to be shut down.
[[noreturn]] void usageError(const std::string& message) {
    std::fprintf(stderr, "kalvory-demo-erp: %s (see --help)\n", message.c_str());
    std::exit(2);
}

std::uint64_t number(const std::string& option, const std::string& text, std::uint64_t max) {
    try {
        std::size_t used = 0;
        const unsigned long long n = std::stoull(text, &used);
        // std::stoull stops quietly at the first character it cannot use, so "12x" would pass as
        // 12 without the length check. It also accepts a leading minus and wraps, turning "-1"
        // into the largest unsigned value.
        if (used != text.size() || text.empty() || text[0] == '-' || n > max) {
            throw std::out_of_range(text);
        }
        return n;
    } catch (const std::exception&) {
        // Reached by the throw above as well as by stoull's own exceptions for text without digits
        // or a value too large for 64 bits, so each bad number gets the same message.
        usageError(option + " needs a whole number from 0 to " + std::to_string(max));
    }
}

} // namespace

int main(int argc, char** argv) {
    DemoErpConfig config;
    config.users.assign(std::begin(kDefaultUsers), std::end(kDefaultUsers));
    int port = 8088;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        // Accepts --name=value beside --name value. The cut is at the first '=', so the value may
        // hold more of them, as a JSON rule with "msg":"a=b" does.
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        // Without an inline value this moves i on to the following argument, so an option must
        // call it once at most, and an option without a value must not call it.
        auto next = [&]() -> std::string {
            if (hasValue) {
                return value;
            }
            if (i + 1 >= argc) {
                usageError(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            printHelp();
            return 0;
        } else if (arg == "--port") {
            port = static_cast<int>(number(arg, next(), 65535));
        } else if (arg == "--products") {
            config.products = number(arg, next(), 10'000'000);
        } else if (arg == "--page-size") {
            config.pageSize = number(arg, next(), 100'000);
            if (config.pageSize == 0) {
                usageError("--page-size must be at least 1");
            }
        } else if (arg == "--seed") {
            config.seed = number(arg, next(), UINT64_MAX);
        } else if (arg == "--invoice-start") {
            // The upper limit lies far below the largest int64, so the cast cannot change the
            // value.
            config.firstInvoiceNumber = static_cast<std::int64_t>(number(arg, next(), 999'999'999'999ULL));
        } else if (arg == "--state-dir") {
            config.stateDir = next();
        } else if (arg.rfind("--user1-", 0) == 0 || arg.rfind("--user2-", 0) == 0) {
            // In "--user1-name" the digit is at index 6 and the field name starts at index 8,
            // after the second group's dash.
            DemoUser& user = config.users[arg[6] == '1' ? 0 : 1];
            const std::string field = arg.substr(8);
            if (field == "name") {
                user.name = next();
            } else if (field == "email") {
                user.email = next();
            } else if (field == "password") {
                user.password = next();
            } else if (field == "types") {
                user.userTypes = split(next());
            } else {
                usageError("unknown option " + arg);
            }
        } else if (arg == "--fault") {
            try {
                // Text that is not JSON and JSON that is not a rule both throw and end in the
                // catch below. A missing value does not pass through it, since next() exits the
                // process itself.
                config.faults.push_back(kalvory::demoerp::parseFaultRule(boost::json::parse(next())));
            } catch (const std::exception& e) {
                usageError(std::string("bad --fault: ") + e.what());
            }
        } else if (arg == "--no-control") {
            config.control = false;
        } else if (arg == "--quiet") {
            config.quiet = true;
        } else {
            usageError("unknown option " + arg);
        }
    }
    // Checked after the whole command line is read, because the last of several options for the
    // same field wins and --user1-email= can set an empty text.
    for (const auto& user : config.users) {
        if (user.email.empty() || user.password.empty()) {
            usageError("a demo user needs an e-mail and a password");
        }
    }

    // Stop cleanly on SIGINT/SIGTERM: the signals are taken by one waiting thread, not by a handler
    // that would have to call into the server from signal context.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Has to come before the server and the waiter thread are created: new threads inherit this
    // mask, and a thread with SIGTERM unblocked could take it with its default action, ending the
    // process before sigwait() sees it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the client has closed raises SIGPIPE, which would otherwise end the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        DemoErp server(std::move(config));
        const int bound = server.bind(port);
        if (bound <= 0) {
            std::fprintf(stderr, "kalvory-demo-erp: cannot listen on 127.0.0.1:%d\n", port);
            return 1;
        }
        // Printed after bind() because with --port 0 the number is not known earlier. std::endl
        // flushes, so a parent process reading through a pipe gets the line while the server keeps
        // running.
        std::cout << "listening on 127.0.0.1:" << bound << std::endl;

        std::thread waiter([&server, signals] {
            int sig = 0;
            sigwait(&signals, &sig);
            server.stop();
        });
        // Detached, not joined: when serve() ends by itself no signal arrives, and a join would
        // wait in sigwait() for good.
        waiter.detach();
        return server.serve() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kalvory-demo-erp: %s\n", e.what());
        return 1;
    }
}
