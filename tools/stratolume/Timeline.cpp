/*
 * Turns a timeline text or file into a list of timed weather steps, or into a message saying why
 * it was refused. Control goes from the file's bytes to text to parsed JSON, whose outer shape
 * picks the reader: a list is checked step by step, while an hourly forecast answer gets its times
 * from the position of each hour. A refusal returns a new result with the message alone, so steps
 * read before a bad one do not reach the caller. No state is kept between calls.
 */
#include "Timeline.h"

#include "ToolArguments.h"

#include "net/HttpAccess.h"
#include "net/JsonReaders.h"
#include "net/Utf8Text.h"
#include "service/HourlyForecast.h"
#include "weather/WeatherPresets.h"

#include <cmath>
#include <cstring>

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

    // Writes out only on success; on a refusal it stays as it was and why holds the message. The
    // reason that fromJson leaves in why is wrapped there with the names of the allowed fields.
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
            if (auto weather = WeatherPresets::fromJson (value, why))
            {
                out = *weather;
                return true;
            }
            why = "weather object: " + why + " (it may hold numbers under " + WeatherPresets::fieldNames() + ")";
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
            // A quoted number such as "30" is refused here rather than converted.
            if (! (at.isInt() || at.isInt64() || at.isDouble()))
                return failure (where + "\"at\" must be a number of seconds");
            // Has to come before the comparisons below: they are false for NaN, which would then
            // pass as a valid time.
            if (! std::isfinite ((double) at))
                return failure (where + "\"at\" is not a finite number of seconds");
            const double seconds = (double) at;
            if (seconds < 0.0)
                return failure (where + "\"at\" is negative (" + juce::String (seconds) + " s)");
            // Equal times are refused too, so 0, 30, 30 fails at step 3. The first step has
            // nothing before it and may start later than 0.
            if (! r.steps.empty() && seconds <= r.steps.back().at)
                return failure (where + "out of order: at " + juce::String (seconds) + " s, not after the step before ("
                                + juce::String (r.steps.back().at) + " s)");
            // A missing key gets its own message; a value of the wrong type is left to
            // readWeather.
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

    // Hour i starts at i * hourSeconds, so with 60 the steps fall at 0, 60, 120 and so on.
    // hourSeconds must be above zero, or the steps would not increase in time as Read promises.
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
    juce::String why;
    const auto json = JsonReaders::parseDocument (text, why);
    if (json.isVoid())
        return failure (why);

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
    // Spares reading a file already known to be too large. The limit is passed to readSmallFile as
    // well, because the size reported for a pipe does not tell how much it will deliver.
    if ((size_t) file.getSize() > limit)
        return failure ("larger than " + juce::String ((int) (limit >> 20)) + " MiB");

    juce::MemoryBlock bytes;
    juce::String why;
    if (! ToolArguments::readSmallFile (file, limit, bytes, why))
        return failure (why);
    // A JSON text holds no zero byte; the text would end there unseen.
    if (const auto* zero = std::memchr (bytes.getData(), 0, bytes.getSize()))
        return failure ("not JSON (a zero byte at offset " + juce::String ((int) ((const char*) zero - (const char*) bytes.getData())) + ")");
    return fromText (Utf8Text::fromUntrusted (bytes.getData(), bytes.getSize()), hourSeconds);
}
