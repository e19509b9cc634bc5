#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace kalvory {

// What the application needs of its own process: who it is, how it was started, starting a new
// process, and ending this one. Screens reach it through the service registry, so controller tests
// can watch a restart without one happening.
class ProcessFacility {
public:
    virtual ~ProcessFacility() = default;

    // The full, resolved path of the running executable.
    virtual QString executablePath() const = 0;
    // The arguments this process was started with, without the program itself.
    virtual QStringList arguments() const = 0;
    // Starts `program` detached from this process and returns as soon as it runs (not when it ends).
    // Throws std::runtime_error with the reason when it could not be started.
    virtual void startDetached(const QString& program, const QStringList& arguments) = 0;
    // Ends this process with `code` once control is back in the main event loop.
    virtual void exit(int code) = 0;
};

// The running Qt application's process.
std::unique_ptr<ProcessFacility> makeQtProcessFacility();

} // namespace kalvory
