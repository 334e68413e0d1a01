#include "Timeline.h"

#include "net/HttpAccess.h"
#include "net/JsonReaders.h"
#include "net/Utf8Text.h"
#include "service/HourlyForecast.h"
#include "weather/WeatherPresets.h"

namespace
{
    Timeline::Read failure (const juce::String& why)
    {
        Timeline::Read r;
        r.error = why;
        return r;
    }

    juce::String presetNames()
    {
        juce::StringArray names;
        for (const auto& p : WeatherPresets::all())
            names.add (p.name);
        return names.joinIntoString (", ");
    }

    bool readWeather (const juce::var& value, WeatherState& out, juce::String& why)
    {
        if (value.isString())
        {
            if (auto preset = WeatherPresets::find (value.toString()))
            {
                out = *preset;
                return true;
            }
            why = "unknown preset '" + value.toString() + "' (presets: " + presetNames() + ")";
            return false;
        }
        if (JsonReaders::isObject (value))
        {
            if (auto weather = WeatherPresets::parse (juce::JSON::toString (value, true)))
            {
                out = *weather;
                return true;
            }
            why = "a weather object may only hold numbers under temperature, rain, snow, wind, gust, humidity, "
                  "cloud, pressure, isDay and kind";
            return false;
        }
        why = "\"weather\" must be a preset name or an object of weather fields";
        return false;
    }

    Timeline::Read fromSteps (const juce::Array<juce::var>& items)
    {
        if (items.isEmpty())
            return failure ("the timeline is empty");

        Timeline::Read r;
        for (int i = 0; i < items.size(); ++i)
        {
            const auto& item = items.getReference (i);
            const auto where = "step " + juce::String (i + 1) + ": ";
            if (! JsonReaders::isObject (item))
                return failure (where + "not an object with \"at\" and \"weather\"");

            const auto& at = item["at"];
            if (! (at.isInt() || at.isInt64() || at.isDouble()) || ! std::isfinite ((double) at))
                return failure (where + "\"at\" must be a number of seconds");
            const double seconds = (double) at;
            if (seconds < 0.0)
                return failure (where + "\"at\" is negative (" + juce::String (seconds) + " s)");
            if (! r.steps.empty() && seconds <= r.steps.back().at)
                return failure (where + "out of order: at " + juce::String (seconds) + " s, not after the step before ("
                                + juce::String (r.steps.back().at) + " s)");
            if (! item.hasProperty ("weather"))
                return failure (where + "no \"weather\"");

            Timeline::Step step;
            step.at = seconds;
            juce::String why;
            if (! readWeather (item["weather"], step.weather, why))
                return failure (where + why);
            r.steps.push_back (step);
        }
        return r;
    }

    Timeline::Read fromHourly (const juce::var& answer, double hourSeconds)
    {
        std::vector<HourlyForecast::Hour> hours;
        juce::String why;
        if (! HourlyForecast::read (answer, hours, why))
            return failure ("hourly forecast answer: " + why);

        Timeline::Read r;
        r.hourly = true;
        for (size_t i = 0; i < hours.size(); ++i)
            r.steps.push_back ({ (double) i * hourSeconds, hours[i].weather });
        return r;
    }
}

Timeline::Read Timeline::fromText (const juce::String& text, double hourSeconds)
{
    if (JsonReaders::nestingDepth (text) > JsonReaders::kMaxNesting)
        return failure ("nested deeper than " + juce::String (JsonReaders::kMaxNesting) + " levels");

    juce::var json;
    if (text.trim().isEmpty() || ! juce::JSON::parse (text, json).wasOk())
        return failure ("not JSON");

    if (const auto* items = json.getArray())
        return fromSteps (*items);
    if (HourlyForecast::looksHourly (json))
        return fromHourly (json, hourSeconds);
    return failure ("neither a list of steps [{\"at\": 0, \"weather\": \"calm\"}, ...] nor an hourly forecast answer "
                    "(an object with \"hourly\")");
}

Timeline::Read Timeline::fromFile (const juce::File& file, double hourSeconds)
{
    const auto limit = HttpLimits {}.maxBodyBytes;
    if (! file.existsAsFile())
        return failure ("cannot read '" + file.getFullPathName() + "'");
    if ((size_t) file.getSize() > limit)
        return failure ("larger than " + juce::String ((int) (limit >> 20)) + " MiB");

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return failure ("cannot read '" + file.getFullPathName() + "'");
    return fromText (Utf8Text::fromUntrusted (bytes.getData(), bytes.getSize()), hourSeconds);
}
