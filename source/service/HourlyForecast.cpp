#include "service/HourlyForecast.h"

#include "net/JsonReaders.h"
#include "service/WeatherFetch.h"

namespace
{
    // The field's value at every hour, or false when the list holds no
    // number at all.
    bool readSeries (const juce::var& list, size_t hours, double fallback, std::vector<double>& out)
    {
        out.assign (hours, fallback);
        const auto* items = list.getArray();
        if (items == nullptr)
            return false;

        bool any = false;
        double previous = fallback;
        for (size_t i = 0; i < hours; ++i)
        {
            double value = 0.0;
            if (i < (size_t) items->size() && JsonReaders::readNumberValue (items->getReference ((int) i), value))
            {
                previous = value;
                any = true;
            }
            out[i] = previous;
        }
        return any;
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
        std::vector<WeatherFetch::Readings> readings (hours);
        std::vector<double> series;
        for (const auto& field : WeatherFetch::fields())
        {
            const auto& list = hourly[juce::Identifier (field.name)];
            const bool isTemperature = field.member == &WeatherFetch::Readings::temperature;

            double fallback = WeatherFetch::Readings {}.*field.member;
            if (isTemperature && ! firstNumber (list, fallback))
            {
                reason = "no usable temperature (\"temperature_2m\" holds no number)";
                return false;
            }

            readSeries (list, hours, fallback, series);
            for (size_t i = 0; i < hours; ++i)
                readings[i].*field.member = series[i];
        }

        out.clear();
        out.reserve (hours);
        for (size_t i = 0; i < hours; ++i)
            out.push_back ({ times->getReference ((int) i).toString(), WeatherFetch::weatherFrom (readings[i]) });
        return true;
    }
}
