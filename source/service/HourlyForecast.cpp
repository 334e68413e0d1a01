/*
 * Turns the forecast answer, which holds one parallel list per field, into one record per hour.
 * The "time" list sets the number of hours; the other lists are stretched or cut to it and written
 * field by field into a row of readings per hour. After that the times are checked for order, and
 * each row is converted by WeatherFetch::weatherFrom(). The first fault found ends the work with a
 * reason that names it, and the caller's list is replaced only after the last check has passed.
 */
#include "service/HourlyForecast.h"

#include "net/JsonReaders.h"
#include "service/WeatherFetch.h"

#include <cmath>
#include <limits>
#include <string>

namespace
{
    // The field's value at every hour, or false when the list holds no
    // number at all.
    bool readSeries (const juce::var& list, size_t hours, double fallback, std::vector<double>& out)
    {
        // The list has its full length from the start, so a field that is no list still leaves a
        // fallback for each hour.
        out.assign (hours, fallback);
        const auto* items = list.getArray();
        if (items == nullptr)
            return false;

        bool any = false;
        double previous = fallback;
        for (size_t i = 0; i < hours; ++i)
        {
            double value = 0.0;
            // A list shorter than the timeline repeats its last number to the end, and items past
            // the timeline are not read. With fallback 0, [null, 5, null, 7] over five hours gives
            // 0, 5, 5, 7, 7.
            if (i < (size_t) items->size() && JsonReaders::readNumberValue (items->getReference ((int) i), value))
            {
                previous = value;
                any = true;
            }
            out[i] = previous;
        }
        return any;
    }

    // The first value of a list that is a number but no usable one: not
    // finite, or beyond the 32-bit range a weather keeps. Such a value is a
    // mistake, not the coldest or hottest hour, so the answer is refused.
    bool findUnusable (const juce::var& list, size_t hours, size_t& index, double& value)
    {
        if (const auto* items = list.getArray())
            for (size_t i = 0; i < hours && i < (size_t) items->size(); ++i)
                if (JsonReaders::readNumberValue (items->getReference ((int) i), value)
                    && ! (std::abs (value) <= (double) std::numeric_limits<float>::max()))
                {
                    index = i;
                    return true;
                }
        return false;
    }

    // Days from 1970-01-01 of a date in the proleptic Gregorian calendar.
    juce::int64 daysFromCivil (juce::int64 y, int m, int d)
    {
        // Years are counted from March, so January and February belong to the year before and a
        // leap day falls last.
        y -= m <= 2;
        // Division truncates toward zero, so negative years are shifted to round down: year -1
        // lies in era -1.
        const juce::int64 era = (y >= 0 ? y : y - 399) / 400;
        const auto yoe = y - era * 400;
        const auto doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const auto doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and
        // 1970-01-01. For 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 +
        // 135080 - 719468 = 0.
        return era * 146097 + doe - 719468;
    }

    // An hour's time as seconds, for ordering: a Unix time, or a local time
    // as the service writes it, "2026-12-16T09:00" (seconds and a final Z
    // allowed).
    bool timeKey (const juce::var& time, double& key)
    {
        if (time.isInt() || time.isInt64() || time.isDouble())
        {
            key = (double) time;
            return std::isfinite (key);
        }
        if (! time.isString())
            return false;

        const auto t = time.toString().toStdString();
        const auto number = [&t] (size_t at, size_t length, int& out) {
            if (at + length > t.size())
                return false;
            out = 0;
            for (size_t i = at; i < at + length; ++i)
            {
                if (t[i] < '0' || t[i] > '9')
                    return false;
                out = out * 10 + (t[i] - '0');
            }
            return true;
        };
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        if (! number (0, 4, year) || t.size() < 16 || t[4] != '-' || ! number (5, 2, month) || t[7] != '-' || ! number (8, 2, day)
            || t[10] != 'T' || ! number (11, 2, hour) || t[13] != ':' || ! number (14, 2, minute))
            return false;
        size_t end = 16;
        if (end < t.size() && t[end] == ':')
        {
            if (! number (17, 2, second))
                return false;
            end = 19;
        }
        if (end < t.size() && t[end] == 'Z')
            ++end;
        // Anything after the minutes, seconds or Z, such as an offset +01:00, leaves end short of
        // the size and is refused.
        if (end != t.size() || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
            return false;
        // 1970-01-02T01:00 gives 1 * 86400 + 3600 = 90000.
        key = (double) (daysFromCivil (year, month, day) * 86400 + hour * 3600 + minute * 60 + second);
        return true;
    }

    // The first number of a list, for the hours before it.
    bool firstNumber (const juce::var& list, double& out)
    {
        if (const auto* items = list.getArray())
            for (const auto& item : *items)
                if (JsonReaders::readNumberValue (item, out))
                    return true;
        return false;
    }
}

namespace HourlyForecast
{
    bool looksHourly (const juce::var& answer)
    {
        return JsonReaders::isObject (answer) && answer.hasProperty ("hourly");
    }

    bool read (const juce::var& answer, std::vector<Hour>& out, juce::String& reason)
    {
        if (! JsonReaders::isObject (answer))
        {
            reason = "not a JSON object";
            return false;
        }
        // Tested before the lists, so that the service's own reason is reported rather than a
        // missing "hourly".
        if (JsonReaders::readBool (answer, "error", false))
        {
            const auto said = JsonReaders::readFirstString (answer, { "reason" });
            reason = "the forecast service answered with an error" + (said.isNotEmpty() ? ": " + said : juce::String());
            return false;
        }

        const auto& hourly = answer["hourly"];
        if (! JsonReaders::isObject (hourly))
        {
            reason = "no \"hourly\" object";
            return false;
        }

        const auto* times = hourly["time"].getArray();
        if (times == nullptr)
        {
            reason = "the \"hourly\" object has no \"time\" list";
            return false;
        }
        if (times->isEmpty())
        {
            reason = "the timeline is empty (the \"time\" list has no hours)";
            return false;
        }

        const auto hours = (size_t) times->size();
        const auto hourName = [times] (size_t i) {
            return "hour " + juce::String ((int) i + 1) + " (" + juce::JSON::toString (times->getReference ((int) i)) + ")";
        };
        std::vector<WeatherFetch::Readings> readings (hours);
        std::vector<double> series;
        for (const auto& field : WeatherFetch::fields())
        {
            const auto& list = hourly[juce::Identifier (field.name)];
            const bool isTemperature = field.member == &WeatherFetch::Readings::temperature;

            // A freshly made Readings supplies the default; for temperature firstNumber() replaces
            // it, so [null, null, 5] is read as 5, 5, 5.
            double fallback = WeatherFetch::Readings {}.*field.member;
            if (isTemperature && ! firstNumber (list, fallback))
            {
                reason = "no usable temperature (\"temperature_2m\" holds no number)";
                return false;
            }

            size_t index = 0;
            double value = 0.0;
            // Must come before readSeries(), which would accept the number and carry it on into
            // later hours.
            if (findUnusable (list, hours, index, value))
            {
                reason = "\"" + juce::String (field.name) + "\" at " + hourName (index) + " is out of range ("
                         + juce::String (value) + ")";
                return false;
            }

            readSeries (list, hours, fallback, series);
            for (size_t i = 0; i < hours; ++i)
                readings[i].*field.member = series[i];
        }

        // Hours follow each other: a time repeated or going back is a broken
        // answer, not a timeline.
        double previous = 0.0;
        for (size_t i = 0; i < hours; ++i)
        {
            double key = 0.0;
            if (! timeKey (times->getReference ((int) i), key))
            {
                reason = hourName (i) + " is not a time as the forecast service writes it (2026-12-16T09:00)";
                return false;
            }
            // The first hour has no predecessor. A time before 1970 has a negative key, so the
            // initial 0 in previous must not be compared with it.
            if (i > 0 && ! (key > previous))
            {
                reason = hourName (i) + " does not come after " + hourName (i - 1) + ": the hours are out of order or repeated";
                return false;
            }
            previous = key;
        }

        // From here on nothing is refused; every return above left the caller's list as it was.
        out.clear();
        out.reserve (hours);
        for (size_t i = 0; i < hours; ++i)
            out.push_back ({ JsonReaders::readText (times->getReference ((int) i)), WeatherFetch::weatherFrom (readings[i]) });
        return true;
    }
}
