/*
 * Checks how a forecast answer of several days becomes a list of hours, and which answers are
 * turned away. JSON text is parsed and handed to HourlyForecast::read, which fills hours with a
 * time and a WeatherState, or returns false with a reason. Expected weather is worked out by hand
 * or comes from WeatherFetch::parseForecast, whose reading of a single current answer is the
 * yardstick for one hour. The tests use no server and share no state.
 */
#include "service/HourlyForecast.h"
#include "service/WeatherFetch.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace
{
    // Wraps the text in an answer object, so a caller writes only the value of "hourly".
    bool readHourly (const juce::String& hourly, std::vector<HourlyForecast::Hour>& hours, juce::String& reason)
    {
        return HourlyForecast::read (juce::JSON::parse ("{\"hourly\": " + hourly + "}"), hours, reason);
    }

    // Compares floats exactly, with no tolerance, so expected values must be exact floats or come
    // from the same arithmetic. A difference does not stop the checks: one run shows all the
    // fields that differ.
    void expectSameWeather (const WeatherState& a, const WeatherState& b, const juce::String& what)
    {
        EXPECT_EQ (a.temperature, b.temperature) << what;
        EXPECT_EQ (a.rain, b.rain) << what;
        EXPECT_EQ (a.snow, b.snow) << what;
        EXPECT_EQ (a.wind, b.wind) << what;
        EXPECT_EQ (a.gust, b.gust) << what;
        EXPECT_EQ (a.humidity, b.humidity) << what;
        EXPECT_EQ (a.cloud, b.cloud) << what;
        EXPECT_EQ (a.pressure, b.pressure) << what;
        EXPECT_EQ (a.isDay, b.isDay) << what;
        EXPECT_EQ (a.kind, b.kind) << what;
    }

    // The eight floats go on by position, so two of them swapped would still compile and show only
    // as wrong weather.
    WeatherState weather (float t, float rain, float snow, float wind, float gust, float humidity, float cloud,
                          float pressure, bool day, int kind)
    {
        return { t, rain, snow, wind, gust, humidity, cloud, pressure, day, kind };
    }
}

TEST (HourlyForecast, RequestAsksForTheLiveFieldsHourByHour)
{
    // -0.125 lies exactly between two hundredths and is expected as -0.13, so a tie goes away from
    // zero; rounding to even would give -0.12.
    EXPECT_EQ (WeatherFetch::hourlyRequestPath (35.6689, -0.125, 3),
               "/v1/forecast?latitude=35.67&longitude=-0.13&hourly=temperature_2m,relative_humidity_2m,rain,showers,"
               "snowfall,weather_code,cloud_cover,pressure_msl,wind_speed_10m,wind_gusts_10m,is_day"
               "&wind_speed_unit=ms&forecast_days=3");
}

// Each hour as the live fetch would read a "current" object of that hour's
// values, with the gaps of a real answer filled as the reading rules say.
TEST (HourlyForecast, EachHourIsReadWithTheRulesOfTheLiveAnswer)
{
    std::vector<HourlyForecast::Hour> hours;
    juce::String reason;
    ASSERT_TRUE (readHourly (R"({
        "time": ["2026-12-16T00:00", "2026-12-16T01:00", "2026-12-16T02:00", "2026-12-16T03:00"],
        "temperature_2m": [null, "-31", 12.5, "warm"],
        "relative_humidity_2m": [70, null, 80, 90],
        "rain": [0.5, 20, null, 1],
        "showers": [0.25, 15, 0, 0],
        "snowfall": [9, 0, 0, 0],
        "weather_code": [96.7, 48, 61, null],
        "cloud_cover": [null, 50, 60, 70],
        "pressure_msl": [940, 1060, 1001.5, null],
        "wind_speed_10m": [12, 3, 4],
        "wind_gusts_10m": [8, 5, 6, 7],
        "is_day": [0, 1, "1", false]
    })",
                             hours, reason))
        << reason;

    // The limits show in the first two rows. At 00:00 the borrowed "-31" is read as a number and
    // held at -20, rain is 0.5 + 0.25 = 0.75, snowfall 9 is held at 5, pressure 940 is raised to
    // 950, and gust 8 is raised to the wind's 12. At 01:00 rain 20 + 15 = 35 is held at 30. At
    // 02:00 the gap repeats the rain list's own 20, not the limited 30, so gaps are filled before
    // the lists are added.
    const std::pair<const char*, WeatherState> expected[] {
        // Leading null temperature: the first usable one; cloud: the missing-field default.
        { "2026-12-16T00:00", weather (-20, 0.75f, 5, 12, 12, 70, 20, 950, false, 2) },
        { "2026-12-16T01:00", weather (-20, 30, 0, 3, 5, 70, 50, 1050, true, 1) },
        // null rain repeats 20, plus 0 showers.
        { "2026-12-16T02:00", weather (12.5f, 20, 0, 4, 6, 80, 60, 1001.5f, true, 0) },
        // Non-numeric temperature and null code repeat; the wind list ends early and its
        // last value stays; false is not a number, so is_day repeats day.
        { "2026-12-16T03:00", weather (12.5f, 1, 0, 4, 7, 90, 70, 1001.5f, true, 0) },
    };
    ASSERT_EQ (hours.size(), std::size (expected));
    for (size_t i = 0; i < hours.size(); ++i)
    {
        EXPECT_EQ (hours[i].time, expected[i].first);
        expectSameWeather (hours[i].weather, expected[i].second, hours[i].time);
    }
}

TEST (HourlyForecast, OneHourReadsExactlyAsTheSameCurrentAnswer)
{
    // The second entry gives nothing but a temperature, as text, so the defaults for missing
    // fields must agree too. The third has a negative rain and a gust of 2 below a wind of 40.
    const char* values[] {
        R"("temperature_2m": 7.3, "relative_humidity_2m": 64, "rain": 0.4, "showers": 0.2, "snowfall": 0.07,
           "weather_code": 45, "cloud_cover": 33, "pressure_msl": 1011.2, "wind_speed_10m": 4.44, "wind_gusts_10m": 9.1, "is_day": 0)",
        R"("temperature_2m": "21.9")",
        R"("temperature_2m": 50, "rain": -3, "wind_speed_10m": 40, "wind_gusts_10m": 2, "weather_code": 99)",
    };
    for (auto* v : values)
    {
        WeatherState live;
        ASSERT_TRUE (WeatherFetch::parseForecast (juce::JSON::parse (juce::String ("{\"current\": {") + v + "}}"), live)) << v;

        // The same values as one-element lists.
        auto current = juce::JSON::parse (juce::String ("{") + v + "}");
        // A juce::var counts references to its DynamicObject, so the raw pointers need no delete:
        // each object is owned from the moment it is wrapped in a var below.
        auto* hourly = new juce::DynamicObject();
        hourly->setProperty ("time", juce::Array<juce::var> { "2026-12-16T00:00" });
        for (auto& property : current.getDynamicObject()->getProperties())
            hourly->setProperty (property.name, juce::Array<juce::var> { property.value });
        auto* answer = new juce::DynamicObject();
        answer->setProperty ("hourly", juce::var (hourly));

        std::vector<HourlyForecast::Hour> hours;
        juce::String reason;
        ASSERT_TRUE (HourlyForecast::read (juce::var (answer), hours, reason)) << v << reason;
        ASSERT_EQ (hours.size(), 1u);
        expectSameWeather (hours[0].weather, live, v);
    }
}

TEST (HourlyForecast, TheServedFixtureMapsToOneWeatherPerHour)
{
    std::vector<HourlyForecast::Hour> hours;
    juce::String reason;
    ASSERT_TRUE (HourlyForecast::read (juce::JSON::parse (Fixtures::hourlyForecast (2)), hours, reason)) << reason;
    // Two days of 24 hours, counted from the first midnight: index 30 is 24 + 6, the second day's
    // 06:00. A wrong size must stop the test before index 47 is used.
    ASSERT_EQ (hours.size(), 48u);
    EXPECT_EQ (hours[0].time, "2026-12-16T00:00");
    EXPECT_EQ (hours[47].time, "2026-12-17T23:00");
    expectSameWeather (hours[15].weather, weather (5.5f, 4, 0, 4.75f, 9.5f, 75, 60, 1005, true, 2), "15:00");
    expectSameWeather (hours[30].weather, weather (1, 0, 0, 2.5f, 5, 66, 24, 1014, false, 1), "day 2, 06:00");
    expectSameWeather (hours[2].weather, weather (-1, 0, 0.35f, 1.5f, 3, 62, 8, 1018, false, 0), "02:00");
}

// Times as the service writes them, across a month and a year, in seconds
// or as Unix times: each comes after the one before.
TEST (HourlyForecast, HoursInOrderAreReadWhateverTheirForm)
{
    // Only the order counts, not the spacing: steps range from one second to about two months. 29
    // February 2028 is a real day and must pass. The single temperature serves all the hours,
    // since the last value of a short list is repeated.
    const char* const answers[] {
        R"({"hourly": {"time": ["2026-12-31T23:00", "2027-01-01T00:00", "2027-02-28T23:30", "2027-03-01T00:00"], "temperature_2m": [1]}})",
        R"({"hourly": {"time": ["2026-12-16T00:00:00Z", "2026-12-16T00:00:01Z"], "temperature_2m": [1]}})",
        R"({"hourly": {"time": [1800000000, 1800003600.5], "temperature_2m": [1]}})",
        R"({"hourly": {"time": ["2028-02-28T12:00", "2028-02-29T12:00", "2028-03-01T12:00"], "temperature_2m": [1]}})",
    };
    for (const auto* answer : answers)
    {
        std::vector<HourlyForecast::Hour> hours;
        juce::String reason;
        EXPECT_TRUE (HourlyForecast::read (juce::JSON::parse (answer), hours, reason)) << answer << "\n"
                                                                                       << reason;
    }
}

TEST (HourlyForecast, UnusableAnswersAreRefusedWithAReason)
{
    struct Case
    {
        const char* answer;
        // A fragment the reason must contain; the rest of its wording is left free.
        const char* mentions;
    };
    // Where the times "a" and "b" stand beside unusable temperatures, the reason must still name
    // the temperature, and an error reported by the service is passed on in its own words even
    // with an "hourly" object present. Reasons number the hours from 1. 1e308 is a finite double
    // but far beyond a float (about 3.4e38), as is the text "-1e39", so both are refused and not
    // held at a limit. Equal times are refused too: the order is strict.
    const Case cases[] {
        { R"({"hourly": {"temperature_2m": [1, 2]}})", "\"time\" list" },
        { R"({"hourly": {"time": "2026-12-16T00:00", "temperature_2m": [1]}})", "\"time\" list" },
        { R"({"hourly": {"time": [], "temperature_2m": []}})", "empty" },
        { R"({"hourly": {"time": ["a", "b"]}})", "temperature" },
        { R"({"hourly": {"time": ["a", "b"], "temperature_2m": [null, "hot"]}})", "temperature" },
        { R"({"hourly": {"time": ["a"], "temperature_2m": 5}})", "temperature" },
        { R"({"hourly": [1, 2]})", "\"hourly\" object" },
        { R"({"error": true, "reason": "Latitude must be in range", "hourly": {"time": ["a"], "temperature_2m": [1]}})", "Latitude must be" },
        { R"([{"hourly": {}}])", "object" },
        // Numbers that are no reading: refused, not taken as the coldest or
        // hottest hour (juce::JSON reads 1e999 as infinity).
        { R"({"hourly": {"time": ["2026-12-16T00:00"], "temperature_2m": [1e999]}})", "\"temperature_2m\" at hour 1" },
        { R"({"hourly": {"time": ["2026-12-16T00:00", "2026-12-16T01:00"], "temperature_2m": [3, 1e308]}})",
          "\"temperature_2m\" at hour 2 (\"2026-12-16T01:00\") is out of range" },
        { R"({"hourly": {"time": ["2026-12-16T00:00"], "temperature_2m": [3], "rain": ["-1e39"]}})", "\"rain\" at hour 1" },
        // Hours that do not follow each other.
        { R"({"hourly": {"time": ["2026-12-16T01:00", "2026-12-16T00:00"], "temperature_2m": [1, 2]}})",
          "hour 2 (\"2026-12-16T00:00\") does not come after hour 1 (\"2026-12-16T01:00\")" },
        { R"({"hourly": {"time": ["2026-12-16T00:00", "2026-12-16T01:00", "2026-12-16T01:00"], "temperature_2m": [1]}})",
          "hour 3 (\"2026-12-16T01:00\") does not come after hour 2" },
        { R"({"hourly": {"time": ["2026-12-31T23:00", "2026-12-31T22:00"], "temperature_2m": [1]}})", "out of order" },
        { R"({"hourly": {"time": [1800000000, 1800000000], "temperature_2m": [1]}})", "hour 2 (1800000000) does not come after" },
        { R"({"hourly": {"time": ["2026-12-16T00:00", "noon"], "temperature_2m": [1]}})", "hour 2 (\"noon\") is not a time" },
        { R"({"hourly": {"time": ["2026-13-16T00:00"], "temperature_2m": [1]}})", "is not a time" },
        { R"({"hourly": {"time": [null], "temperature_2m": [1]}})", "hour 1 (null) is not a time" },
    };
    for (const auto& c : cases)
    {
        std::vector<HourlyForecast::Hour> hours;
        juce::String reason;
        EXPECT_FALSE (HourlyForecast::read (juce::JSON::parse (c.answer), hours, reason)) << c.answer;
        EXPECT_TRUE (reason.contains (c.mentions)) << c.answer << "\n"
                                                   << reason;
    }
}
