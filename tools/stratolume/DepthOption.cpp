/*
 * Turns the text of --depth into one optional percentage per element, then puts those percentages
 * either into an ElementDepths or into the processor's parameters. Both ways in, read and apply,
 * go through readGiven, which parses the whole list and reports a refusal before anything is
 * changed. An empty optional means the element was not named, so its present depth stays. Element
 * indices follow Depths::kElements throughout, and the percent array and ElementDepths have to
 * keep that order.
 */
#include "DepthOption.h"

#include "processor/PluginProcessor.h"

#include <cmath>

std::string DepthOption::elementList()
{
    std::string s;
    for (const auto& e : Depths::kElements)
        s += (s.empty() ? "" : ", ") + std::string (e.key);
    return s;
}

namespace
{
    // Each element's value, as the number reader takes a percentage.
    NumberOption::Spec percentSpec (const char* element)
    {
        return { element, Depths::kMinPercent, Depths::kMaxPercent, "%" };
    }
}

DepthOption::Read DepthOption::parse (const juce::String& text)
{
    Read read;
    // The separator is the comma alone, with no quote characters, so spaces stay inside the items
    // and are trimmed below.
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
        // " Cold = 50 " gives the key "cold" and the value "50". Without an equals sign the whole
        // item is the key and the value is empty, so an unknown element is reported before its
        // value is looked at.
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
        // A filled optional doubles as the mark that the element was seen. Keys are already in
        // lower case, so "cold=50,COLD=60" is refused too.
        if (read.percent[(size_t) element])
        {
            read.error = "--depth: " + name + " is given twice";
            return read;
        }
        // One spec serves both the reading and the complaint, so the limits in the message are the
        // ones applied.
        const auto spec = percentSpec (Depths::kElements[(size_t) element].key);
        const auto percent = NumberOption::read (value, spec);
        if (! percent)
        {
            read.error = "--depth: " + NumberOption::complaint (spec, value).toStdString();
            // Elements read before the bad item still hold their percentages here, so callers must
            // test error before using percent.
            return read;
        }
        read.percent[(size_t) element] = (float) *percent;
    }
    return read;
}

namespace
{
    // --depth as given (every element left out when the option is not),
    // or nothing after saying on err why it is refused.
    std::optional<DepthOption::Read> readGiven (const ToolArguments::ParsedArgs& parsed, const char* command, std::ostream& err)
    {
        const auto it = parsed.options.find ("--depth");
        if (it == parsed.options.end())
            return DepthOption::Read {};

        auto r = DepthOption::parse (it->second);
        if (! r.error.empty())
        {
            err << "stratolume " << command << ": " << r.error << ".\n";
            return std::nullopt;
        }
        return r;
    }
}

bool DepthOption::read (const ToolArguments::ParsedArgs& parsed, ElementDepths& depths, const char* command, std::ostream& err)
{
    const auto r = readGiven (parsed, command, err);
    if (! r)
        return false;
    for (int i = 0; i < ElementDepths::count; ++i)
        if (const auto& p = r->percent[(size_t) i])
            depths[i] = std::round (*p) / 100.0f; // the whole percent the parameter would hold
    return true;
}

bool DepthOption::apply (const ToolArguments::ParsedArgs& parsed, StratolumeAudioProcessor& processor, const char* command,
                         std::ostream& err)
{
    const auto r = readGiven (parsed, command, err);
    if (! r)
        return false;
    for (size_t i = 0; i < r->percent.size(); ++i)
    {
        if (! r->percent[i])
            continue;
        auto* parameter = processor.apvts.getParameter (Depths::kElements[i].parameterId);
        // The host-facing setter takes a normalised value from 0 to 1, hence the conversion from
        // percent. getParameter returns nullptr for an unknown ID, so each parameterId in
        // kElements must name a parameter of the processor.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (*r->percent[i]));
    }
    return true;
}
