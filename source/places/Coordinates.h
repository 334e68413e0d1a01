#pragma once

#include <string>

// Coordinate rules shared by the weather request, the places and the
// settings file.
namespace Coordinates
{
    // value rounded to two decimals, halves away from zero; never -0.
    double roundCoord2 (double value) noexcept;

    // value with exactly two decimals and a dot, "-" only when the rounded
    // value is below zero: 35.6895 -> "35.69", -0.004 -> "0.00".
    std::string formatCoord2 (double value);

    // Two places count as the same when both coordinates differ by less than
    // this many degrees.
    constexpr double kSamePlaceDegrees = 0.02;

    bool isSamePlace (double latA, double lonA, double latB, double lonB) noexcept;

    // Coordinates a place may have: within range and not the 0, 0 that
    // services send when they know nothing.
    bool areUsableCoordinates (double lat, double lon) noexcept;
}
