#include "DepthOption.h"

#include "audio/PluginProcessor.h"

#include <cmath>

namespace
{
    std::string elementList()
    {
        std::string s;
        for (const auto& e : Depths::kElements)
            s += (s.empty() ? "" : ", ") + std::string (e.key);
        return s;
    }

    // A plain decimal number, with an optional "%": digits with at most one
    // point, nothing else (no sign, exponent, hex, spaces or words).
    std::optional<float> plainPercent (juce::String text)
    {
        if (text.endsWithChar ('%'))
            text = text.dropLastCharacters (1);
        if (text.isEmpty() || ! text.containsOnly ("0123456789.") || text.indexOfChar ('.') != text.lastIndexOfChar ('.')
            || text == ".")
            return std::nullopt;
        return (float) text.getDoubleValue();
    }
}

DepthOption::Read DepthOption::parse (const juce::String& text)
{
    Read read;
    const auto items = juce::StringArray::fromTokens (text, ",", "");
    if (text.trim().isEmpty())
    {
        read.error = "--depth needs ELEMENT=P, with an element of " + elementList();
        return read;
    }

    for (const auto& rawItem : items)
    {
        const auto item = rawItem.trim();
        const int equals = item.indexOfChar ('=');
        const auto key = (equals < 0 ? item : item.substring (0, equals)).trim().toLowerCase();
        const auto value = equals < 0 ? juce::String() : item.substring (equals + 1).trim();

        const auto keyText = key.toStdString();
        const int element = Depths::indexOf (keyText.c_str(), keyText.size());
        if (element < 0)
        {
            read.error = "--depth: unknown element '" + key.toStdString() + "' (elements: " + elementList() + ")";
            return read;
        }
        const auto name = std::string (Depths::kElements[(size_t) element].key);
        if (read.percent[(size_t) element])
        {
            read.error = "--depth: " + name + " is given twice";
            return read;
        }
        const auto percent = plainPercent (value);
        if (! percent || *percent < Depths::kMinPercent || *percent > Depths::kMaxPercent)
        {
            read.error = "--depth: " + name + " takes a percentage from 0 to 200, not '" + value.toStdString() + "'";
            return read;
        }
        read.percent[(size_t) element] = *percent;
    }
    return read;
}

bool DepthOption::read (const ToolArguments::ParsedArgs& parsed, ElementDepths& depths, std::ostream& err)
{
    const auto it = parsed.options.find ("--depth");
    if (it == parsed.options.end())
        return true;

    const auto r = parse (it->second);
    if (! r.error.empty())
    {
        err << "stratolume: " << r.error << ".\n";
        return false;
    }
    for (int i = 0; i < ElementDepths::count; ++i)
        if (const auto& p = r.percent[(size_t) i])
            depths[i] = std::round (*p) / 100.0f; // the whole percent the parameter would hold
    return true;
}

bool DepthOption::apply (const ToolArguments::ParsedArgs& parsed, StratolumeAudioProcessor& processor, std::ostream& err)
{
    const auto it = parsed.options.find ("--depth");
    if (it == parsed.options.end())
        return true;

    const auto r = parse (it->second);
    if (! r.error.empty())
    {
        err << "stratolume: " << r.error << ".\n";
        return false;
    }
    for (size_t i = 0; i < r.percent.size(); ++i)
    {
        if (! r.percent[i])
            continue;
        auto* parameter = processor.apvts.getParameter (Depths::kElements[i].parameterId);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (*r.percent[i]));
    }
    return true;
}
