/*
 * Rounds, formats and checks coordinates without any state; the formatter builds on the rounding,
 * so text and number agree on the same hundredths.
 */
#include "places/Coordinates.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace Coordinates
{
    double roundCoord2 (double value) noexcept
    {
        const double rounded = std::round (value * 100.0) / 100.0; // std::round: halves away from zero
        // -0.0 compares equal to 0.0, so a result such as that of -0.004 is replaced by a plain
        // zero.
        return rounded == 0.0 ? 0.0 : rounded;
    }

    std::string formatCoord2 (double value)
    {
        if (! std::isfinite (value))
            return "0.00";

        // Digits come from an integer, so no locale can change the dot: -35.6895 gives -3569, then
        // "-", 35 and 69.
        const auto hundredths = (int64_t) std::llround (roundCoord2 (value) * 100.0);
        const auto magnitude = hundredths < 0 ? -(uint64_t) hundredths : (uint64_t) hundredths;
        const auto whole = magnitude / 100;
        const auto decimals = magnitude % 100;

        std::string text = hundredths < 0 ? "-" : "";
        text += std::to_string (whole);
        text += ".";
        if (decimals < 10)
            text += "0";
        text += std::to_string (decimals);
        return text;
    }

    bool isSamePlace (double latA, double lonA, double latB, double lonB) noexcept
    {
        return std::abs (latA - latB) < kSamePlaceDegrees && std::abs (lonA - lonB) < kSamePlaceDegrees;
    }

    bool areUsableCoordinates (double lat, double lon) noexcept
    {
        if (! std::isfinite (lat) || ! std::isfinite (lon))
            return false;
        if (lon > 180.0 || lon < -180.0 || std::abs (lat) > 90.0)
            return false;
        return ! (lat == 0.0 && lon == 0.0);
    }
}
