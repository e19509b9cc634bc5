#pragma once

#include <QList>
#include <QRect>

#include <boost/json/value.hpp>

#include <optional>

namespace kalvory {

// Where the main window goes: its normal (not maximised) geometry and whether it is maximised.
struct WindowPlace {
    QRect geometry;
    bool maximised = false;

    friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

// The place to open at. Without a remembered place the window opens maximised on the first screen
// (a counter display), with a centred normal size for when it is restored. A remembered place is
// kept when enough of it is on one of `screens` (their available areas, the primary first);
// otherwise it moves to the centre of the primary screen. It is always shrunk to fit its screen
// (but never below `minimum`) and pushed inside it, so no part of it opens off-screen.
WindowPlace placeWindow(const std::optional<WindowPlace>& remembered, const QList<QRect>& screens, QSize minimum,
                        QSize preferred);

// The stored form: {"x":..,"y":..,"width":..,"height":..,"maximised":..}. A value of another shape
// gives none (and the window opens as on a first start).
std::optional<WindowPlace> windowPlaceFromJson(const boost::json::value& value);
boost::json::value windowPlaceToJson(const WindowPlace& place);

} // namespace kalvory
