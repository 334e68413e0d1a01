/*
 * Checks the two-decimal form of coordinates, the test for two positions being the same place, and
 * the choice of a language from a country code. Rounding and formatting must agree, down to zero
 * having no minus sign.
 */
#include "places/Coordinates.h"
#include "places/GeoCore.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (Coordinates, FormatCoord2WritesExactlyTwoDecimals)
{
    // Halves go away from zero on both sides, so 0.005 becomes 0.01 and -0.005 becomes -0.01. A
    // value that rounds to zero loses its sign: -0.004 is written "0.00".
    const std::pair<double, const char*> cases[] {
        { 35.6895, "35.69" },
        { 139.6917, "139.69" },
        { -33.8688, "-33.87" },
        { -0.004, "0.00" },
        { 7.0, "7.00" },
        { 0.005, "0.01" },
        { -0.005, "-0.01" },
        { 180.0, "180.00" },
        { -179.999, "-180.00" },
        { 35.7, "35.70" },
        { 0.1, "0.10" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (Coordinates::formatCoord2 (value), text) << value;
}

TEST (Coordinates, RoundCoord2NeverGivesNegativeZero)
{
    EXPECT_DOUBLE_EQ (Coordinates::roundCoord2 (35.6895), 35.69);
    EXPECT_DOUBLE_EQ (Coordinates::roundCoord2 (139.6917), 139.69);
    // Negative zero compares equal to zero, so only the sign bit can show the difference.
    EXPECT_FALSE (std::signbit (Coordinates::roundCoord2 (-0.004)));
}

TEST (Coordinates, SamePlaceIsStrictlyWithinTwoHundredths)
{
    EXPECT_TRUE (Coordinates::isSamePlace (35.69, 139.69, 35.70, 139.68));
    // Each axis is judged by itself: a gap of 0.03 in one is enough to make two places, even when
    // the other agrees exactly.
    EXPECT_FALSE (Coordinates::isSamePlace (35.69, 139.69, 35.72, 139.69));
    EXPECT_FALSE (Coordinates::isSamePlace (35.69, 139.69, 35.69, 139.66));
}

TEST (GeoCore, LocalLanguageFollowsTheCountryTable)
{
    // Case does not matter but the length does: "jp" gives Japanese, while "JPN" and "J" fall back
    // to English like an empty code.
    const std::pair<const char*, const char*> cases[] {
        { "JP", "ja" },
        { "jp", "ja" },
        { "JPN", "en" },
        { "US", "en" },
        { "", "en" },
        { "KR", "ko" },
        { "TW", "zh" },
        { "MO", "zh" },
        { "UA", "uk" },
        { "AT", "de" },
        { "PE", "es" },
        { "BR", "pt" },
        { "SE", "sv" },
        { "DK", "da" },
        { "CZ", "cs" },
        { "GR", "el" },
        { "IL", "he" },
        { "AE", "ar" },
        { "GB", "en" },
        { "J", "en" },
    };
    for (const auto& [code, language] : cases)
        EXPECT_EQ (GeoCore::localLanguageForCountry (code), language) << code;
}
