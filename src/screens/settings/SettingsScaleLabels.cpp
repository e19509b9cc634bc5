// The settings screen's weighing-scale label formats.

#include "screens/settings/SettingsController.h"

#include "framework/Notifier.h"
#include "storage/ScaleLabelSettings.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

#include <exception>
#include <stdexcept>

namespace kalvory {

std::vector<sale::ScaleLabelFormat> SettingsController::scaleLabelFormats() const {
    return ScaleLabelSettings(m_storage).formats();
}

QCoro::Task<bool> SettingsController::saveScaleLabelFormat(std::optional<int> index, sale::ScaleLabelFormat format) {
    std::vector<sale::ScaleLabelFormat> formats = scaleLabelFormats();
    // The index refers to the list as it is stored now: with 3 formats, 0 to 2 pass, and a row
    // that is gone is refused without a notice.
    if (index && (*index < 0 || static_cast<std::size_t>(*index) >= formats.size())) {
        co_return false; // the row went away meanwhile
    }
    // Looks at the format by itself; setFormats() can still refuse the list as a whole later on.
    if (const auto problem = sale::scaleLabelFormatProblem(format)) {
        m_notifier.error(QString::fromStdString(*problem), QStringLiteral("Scale label format not saved"));
        co_return false;
    }
    if (index) {
        formats[static_cast<std::size_t>(*index)] = std::move(format);
    } else {
        formats.push_back(std::move(format));
    }
    auto stored = storeScaleLabelFormats(std::move(formats), QStringLiteral("Scale label format saved"));
    co_return co_await std::move(stored);
}

QCoro::Task<bool> SettingsController::removeScaleLabelFormat(int index) {
    std::vector<sale::ScaleLabelFormat> formats = scaleLabelFormats();
    if (index < 0 || static_cast<std::size_t>(index) >= formats.size()) {
        co_return false;
    }
    formats.erase(formats.begin() + index);
    auto stored = storeScaleLabelFormats(std::move(formats), QStringLiteral("Scale label format removed"));
    co_return co_await std::move(stored);
}

// Storing has two stages: setFormats() either refuses the list by throwing or accepts it, and the
// write awaited afterwards tells whether it reached the disk. Only then is the answer true. The
// text is taken by value because it is used after the suspension.
QCoro::Task<bool> SettingsController::storeScaleLabelFormats(std::vector<sale::ScaleLabelFormat> formats,
                                                             QString done) {
    QPointer<SettingsController> self(this);
    Notifier& notifier = m_notifier;
    StoreWrite write;
    try {
        write = ScaleLabelSettings(m_storage).setFormats(formats);
    } catch (const std::invalid_argument& e) {
        notifier.error(QString::fromUtf8(e.what()), QStringLiteral("Scale label format not saved"));
        co_return false;
    }
    // Sent before the suspension, while this object surely exists, so the screen shows the new
    // list without waiting for the disk. A failed write sends it again.
    Q_EMIT scaleLabelFormatsChanged();
    try {
        co_await write;
    } catch (const std::exception& e) {
        // The store is back to what the disk holds: the list shown follows it.
        notifier.error(QStringLiteral("The scale label formats could not be written: ") + QString::fromUtf8(e.what()),
                       QStringLiteral("Scale label format not saved"));
        if (self) {
            Q_EMIT self->scaleLabelFormatsChanged();
        }
        co_return false;
    }
    notifier.success(done);
    co_return true;
}

} // namespace kalvory
