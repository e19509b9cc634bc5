/*
 * Works out where the main window opens and converts that place to and from JSON. placeWindow()
 * looks for the screen that shows most of the remembered window and falls back to the centre of
 * the first screen. Both ways end in fitInto(), which limits the size and then the position.
 * Nothing is kept between calls, so the result depends on the arguments alone.
 */
#include "app/WindowPlacement.h"

#include <boost/json.hpp>

#include <algorithm>

namespace kalvory {

namespace {

// At least this much of a remembered window must be on a screen for it to count as visible there:
// enough of the title bar to grab it.
constexpr int kVisibleWidth = 160;
constexpr int kVisibleHeight = 80;

// Widened before multiplying, so that the product cannot overflow an int.
qint64 area(const QRect& r) { return r.isEmpty() ? 0 : qint64(r.width()) * r.height(); }

QRect fitInto(QRect window, const QRect& screen, QSize minimum) {
    // The minimum is applied last and so beats the screen: with a minimum of 900 on a screen 800
    // wide, the width is 900.
    window.setWidth(std::max(minimum.width(), std::min(window.width(), screen.width())));
    window.setHeight(std::max(minimum.height(), std::min(window.height(), screen.height())));
    // Pushed inside; a window bigger than the screen keeps its top-left corner on it.
    const int x = std::max(screen.left(), std::min(window.left(), screen.right() + 1 - window.width()));
    // QRect's bottom() is top + height - 1, hence the + 1. On a screen from 0 to 1039, a window
    // 768 high at 900 moves up to 1040 - 768 = 272.
    const int y = std::max(screen.top(), std::min(window.top(), screen.bottom() + 1 - window.height()));
    window.moveTo(x, y);
    return window;
}

QRect centredOn(const QRect& screen, QSize size, QSize minimum) {
    QRect r(QPoint(0, 0), size);
    r.moveCenter(screen.center());
    // Centring a window larger than the screen puts its corner outside, so it is fitted
    // afterwards.
    return fitInto(r, screen, minimum);
}

} // namespace

WindowPlace placeWindow(const std::optional<WindowPlace>& remembered, const QList<QRect>& screens, QSize minimum,
                        QSize preferred) {
    // With no screens listed, a rectangle of the preferred size at the origin serves as the
    // screen.
    const QRect primary = screens.isEmpty() ? QRect(QPoint(0, 0), preferred) : screens.first();
    if (!remembered || !remembered->geometry.isValid()) {
        return {centredOn(primary, preferred, minimum), true};
    }

    const QRect wanted = remembered->geometry;
    const QRect* best = nullptr;
    qint64 bestArea = 0;
    // A window smaller than the visible limits must show its full width or height. With two
    // screens 1920 wide side by side, a window 900 wide at x 1800 shares 120 with the first, too
    // little, and 780 with the second, which is chosen. On equal areas the earlier screen stays.
    for (const QRect& screen : screens) {
        const QRect shared = screen.intersected(wanted);
        if (shared.width() >= std::min(kVisibleWidth, wanted.width()) &&
            shared.height() >= std::min(kVisibleHeight, wanted.height()) && area(shared) > bestArea) {
            best = &screen;
            bestArea = area(shared);
        }
    }
    if (!best) {
        return {centredOn(primary, wanted.size(), minimum), remembered->maximised};
    }
    return {fitInto(wanted, *best, minimum), remembered->maximised};
}

std::optional<WindowPlace> windowPlaceFromJson(const boost::json::value& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto& o = value.get_object();
    auto integer = [&o](const char* key) -> std::optional<int> {
        const auto* v = o.if_contains(key);
        // The limits keep the conversion to int and QRect's sums within range. Numbers stored as
        // floating point are refused too.
        if (!v || !v->is_int64() || v->get_int64() < -100000 || v->get_int64() > 100000) {
            return std::nullopt;
        }
        return int(v->get_int64());
    };
    const auto x = integer("x"), y = integer("y"), w = integer("width"), h = integer("height");
    const auto* maximised = o.if_contains("maximised");
    // One missing or bad field rejects the whole value, so a place is never half restored.
    if (!x || !y || !w || !h || *w <= 0 || *h <= 0 || !maximised || !maximised->is_bool()) {
        return std::nullopt;
    }
    return WindowPlace{QRect(*x, *y, *w, *h), maximised->get_bool()};
}

boost::json::value windowPlaceToJson(const WindowPlace& place) {
    // The keys must match those windowPlaceFromJson() reads, or the saved place is ignored at the
    // next start.
    return boost::json::object{{"x", place.geometry.x()},
                               {"y", place.geometry.y()},
                               {"width", place.geometry.width()},
                               {"height", place.geometry.height()},
                               {"maximised", place.maximised}};
}

} // namespace kalvory
