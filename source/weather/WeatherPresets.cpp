/*
 * Keeps a fixed list of named weathers and converts weathers to and from JSON. Reading starts from
 * the default weather, overlays each property given and stops at the first bad one with a reason;
 * FreezeCore then turns the field array back into a record. Names and positions both come from the
 * WeatherFields table, so reading and writing agree.
 */
#include "weather/WeatherPresets.h"

#include "weather/FreezeCore.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // The braces fill WeatherState by member position, so the parameters must keep its declaration
    // order; swapped floats would still compile.
    WeatherState make (float temperature, float rain, float snow, float wind, float gust, float humidity,
                       float cloud, float pressure, bool isDay, int kind)
    {
        return { temperature, rain, snow, wind, gust, humidity, cloud, pressure, isDay, kind };
    }

    // Accepts real JSON numbers and booleans only: the text "12" or a null returns false and
    // leaves out untouched.
    bool readNumber (const juce::var& v, double& out)
    {
        if (v.isBool())
        {
            out = (bool) v ? 1.0 : 0.0;
            return true;
        }
        if (v.isInt() || v.isInt64() || v.isDouble())
        {
            out = (double) v;
            return true;
        }
        return false;
    }
}

const std::vector<WeatherPresets::Preset>& WeatherPresets::all()
{
    // Built on the first call and kept until the program ends, so references to its entries stay
    // valid.
    static const std::vector<Preset> presets {
        { "calm", "the defaults: 20 C, dry, light wind, 20 % cloud, day", WeatherState {} },
        { "cold", "-8 C, light wind, 40 % cloud, day", make (-8, 0, 0, 3, 5, 70, 40, 1018, true, 0) },
        { "snow", "-3 C, 2 cm snow, overcast, day", make (-3, 0, 2, 3, 5, 90, 100, 1008, true, 0) },
        { "heatwave", "38 C, dry, still, clear, day", make (38, 0, 0, 1, 2, 30, 0, 1012, true, 0) },
        { "storm", "12 C, 6 mm rain, 14 m/s wind with 22 m/s gusts, 970 hPa, overcast", make (12, 6, 0, 14, 22, 90, 100, 970, true, 0) },
        { "thunderstorm", "22 C, 10 mm rain, thunder, 995 hPa, overcast", make (22, 10, 0, 8, 16, 95, 100, 995, true, 2) },
        { "fog-night", "8 C, fog, still, night", make (8, 0, 0, 0.5f, 1, 100, 100, 1020, false, 1) },
        { "rain", "14 C, 6 mm rain, humid, overcast, day", make (14, 6, 0, 4, 7, 95, 100, 1004, true, 0) },
        { "worst", "-10 C, rain, snow, storm, thunder, full cloud, night: every unit busy",
          make (-10, 10, 2, 15, 25, 100, 100, 960, false, 2) },
    };
    return presets;
}

std::optional<WeatherState> WeatherPresets::find (const juce::String& name)
{
    for (const auto& p : all())
        if (name.trim().equalsIgnoreCase (p.name))
            return p.weather;
    return std::nullopt;
}

std::optional<WeatherState> WeatherPresets::fromJson (const juce::var& json, juce::String& why)
{
    // juce::var counts an array as an object too.
    auto* object = json.getDynamicObject();
    if (object == nullptr || json.isArray())
    {
        why = "not a JSON object of weather fields";
        return std::nullopt;
    }

    auto fields = FreezeCore::toFields (WeatherState {});
    for (auto& property : object->getProperties())
    {
        const auto name = property.name.toString();
        const auto& all = WeatherFields::all;
        // The match is exact and case-sensitive, unlike find: "Rain" is refused as unknown.
        const auto it = std::find_if (all.begin(), all.end(), [&] (const WeatherFields::Field& f) { return name == f.name; });
        if (it == all.end())
        {
            why = "unknown field \"" + name + "\"";
            return std::nullopt;
        }
        double value = 0.0;
        if (! readNumber (property.value, value))
        {
            why = "\"" + name + "\" must be a number";
            return std::nullopt;
        }
        // Written as a negated test so that NaN, which fails every comparison, is refused too.
        // 1e39 is a valid double but exceeds the largest float, about 3.4e38.
        if (! (std::abs (value) <= (double) std::numeric_limits<float>::max()))
        {
            why = "\"" + name + "\" is out of range (" + juce::String (value) + ")";
            return std::nullopt;
        }
        // The iterator's distance from the start is the field's index, which is also its slot in
        // fields.
        fields[(size_t) (it - all.begin())] = value;
    }

    WeatherState weather;
    if (! FreezeCore::fromFields (fields, weather))
    {
        why = "a field is not a finite number";
        return std::nullopt;
    }
    return weather;
}

juce::String WeatherPresets::fieldNames()
{
    juce::StringArray names;
    for (const auto& field : WeatherFields::all)
        names.add (field.name);
    return names.joinIntoString (" ");
}

juce::var WeatherPresets::toJson (const WeatherState& weather)
{
    // Reference counted: the var returned at the end takes ownership, so nothing here deletes it.
    auto* object = new juce::DynamicObject();
    const auto fields = FreezeCore::toFields (weather);
    // Covers the eight readings only. The two codes follow with their own types, so isDay is
    // written as true or false and kind as an integer, both of which readNumber accepts.
    for (size_t i = 0; i < (size_t) WeatherFields::numReadings; ++i)
        object->setProperty (WeatherFields::all[i].name, fields[i]);
    object->setProperty (WeatherFields::all[WeatherFields::isDay].name, weather.isDay);
    object->setProperty (WeatherFields::all[WeatherFields::kind].name, weather.kind);
    return juce::var (object);
}
