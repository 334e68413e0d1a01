#include "ToolArguments.h"

#include "weather/WeatherPresets.h"

#include <iomanip>
#include <sstream>

ToolArguments::ParsedArgs ToolArguments::parseArgs (const juce::StringArray& args, const juce::StringArray& optionsWithValue)
{
    ParsedArgs parsed;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& word = args[i];
        if (word.startsWith ("--"))
        {
            if (! optionsWithValue.contains (word))
            {
                parsed.error = "unknown option '" + word + "'";
                return parsed;
            }
            if (i + 1 >= args.size())
            {
                parsed.error = word + " needs a value";
                return parsed;
            }
            parsed.options[word] = args[++i];
        }
        else
        {
            parsed.positional.add (word);
        }
    }
    return parsed;
}

std::optional<float> ToolArguments::parsePercent (const juce::String& text)
{
    const auto t = text.trim().trimCharactersAtEnd ("%");
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-+"))
        return std::nullopt;
    const double v = t.getDoubleValue();
    if (! (v >= 0.0 && v <= 100.0))
        return std::nullopt;
    return (float) v;
}

std::string ToolArguments::presetList()
{
    std::ostringstream s;
    for (const auto& p : WeatherPresets::all())
        s << "  " << std::left << std::setw (14) << p.name << p.description << "\n";
    return s.str();
}

std::optional<WeatherState> ToolArguments::weatherOption (const ParsedArgs& parsed, std::ostream& err)
{
    const auto it = parsed.options.find ("--weather");
    if (it == parsed.options.end())
        return WeatherState {};

    if (auto weather = WeatherPresets::parse (it->second))
        return weather;

    err << "stratolume: '" << it->second << "' is neither a preset nor a JSON object of weather fields.\n"
        << "Presets:\n"
        << presetList()
        << "JSON fields: temperature rain snow wind gust humidity cloud pressure isDay kind\n";
    return std::nullopt;
}

bool ToolArguments::percentOption (const ParsedArgs& parsed, const char* name, float& value, std::ostream& err)
{
    const auto it = parsed.options.find (name);
    if (it == parsed.options.end())
        return true;

    if (auto p = ToolArguments::parsePercent (it->second))
    {
        value = *p;
        return true;
    }
    err << "stratolume: " << name << " takes a percentage from 0 to 100, not '" << it->second << "'.\n";
    return false;
}
