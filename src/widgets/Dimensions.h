#pragma once

#include <QSize>

#include <functional>
#include <optional>

namespace kalvory {

// Sizes in logical pixels derived from the window, on the proportions of a 780 × 392 reference
// screen. Each value is worked out at its first use from the window size at that moment and kept
// for the rest of the run.
class Dimensions final {
public:
    explicit Dimensions(std::function<QSize()> windowSize) : m_windowSize(std::move(windowSize)) {}

    double screenHeight() const { return fromHeight(m_screenHeight, 1.0); }
    double screenWidth() const { return fromWidth(m_screenWidth, 1.0); }
    double font12() const { return fromHeight(m_font12, 65); }
    double font14() const { return fromHeight(m_font14, 55.71); }
    double font16() const { return fromHeight(m_font16, 48.75); }
    double font20() const { return fromHeight(m_font20, 39); }
    double height10() const { return fromHeight(m_height10, 78); }
    double height15() const { return fromHeight(m_height15, 52); }
    double height20() const { return fromWidth(m_height20, 19.6); } // from the width, unlike the other heights
    double height30() const { return fromHeight(m_height30, 26); }
    double width10() const { return fromWidth(m_width10, 39.2); }
    double width15() const { return fromWidth(m_width15, 26.13); }
    double radius10() const { return fromHeight(m_radius10, 78); }
    double radius15() const { return fromHeight(m_radius15, 52); }
    double radius20() const { return fromHeight(m_radius20, 39); }
    double iconSize24() const { return fromHeight(m_iconSize24, 32.5); }

private:
    double fromHeight(std::optional<double>& slot, double divisor) const {
        if (!slot) {
            slot = m_windowSize().height() / divisor;
        }
        return *slot;
    }
    double fromWidth(std::optional<double>& slot, double divisor) const {
        if (!slot) {
            slot = m_windowSize().width() / divisor;
        }
        return *slot;
    }

    std::function<QSize()> m_windowSize;
    mutable std::optional<double> m_screenHeight, m_screenWidth, m_font12, m_font14, m_font16, m_font20, m_height10,
        m_height15, m_height20, m_height30, m_width10, m_width15, m_radius10, m_radius15, m_radius20, m_iconSize24;
};

} // namespace kalvory
