#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>

namespace kalvory {

// Whether uploads and syncs can reach the ERP server now. Without a probe host the server itself
// is asked: a connection to the host and port of `server` (a shop whose ERP sits on its own network
// has no internet to look names up on). With one (--probe-host), a DNS lookup of that name that
// gives an address counts as online, as it always did.
QCoro::Task<bool> isServerReachable(QString probeHost, QUrl server,
                                    std::chrono::milliseconds limit = std::chrono::seconds(4));

} // namespace kalvory
