/*
 * Splits a command's words into options and file names, then turns single option values into
 * weathers, numbers or file contents. parseArgs comes first, and its result is handed to
 * weatherOption and numberOption, which look up one option each and print their own message when
 * its value is refused. An absent option is not an error: the weather falls back to a default
 * state and a number keeps the value its caller set.
 */
#include "ToolArguments.h"

#include "net/HttpAccess.h"
#include "net/JsonReaders.h"
#include "weather/WeatherPresets.h"

#include <iomanip>
#include <sstream>

ToolArguments::ParsedArgs ToolArguments::parseArgs (const juce::StringArray& args, const juce::StringArray& optionsWithValue)
{
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& word = args[i];
        // Only the first "--" is swallowed; after "a -- -x --" the positional words are a, -x and
        // --.
        if (word == "--" && ! optionsEnded)
        {
            optionsEnded = true; // a file named "-x" follows
        }
        else if (word.startsWithChar ('-') && word.length() > 1 && ! optionsEnded)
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
            // The next word is taken whatever it looks like, so "--lat -33.5" works. When an
            // option is repeated, the last value wins.
            parsed.options[word] = args[++i];
        }
        else
        {
            parsed.positional.add (word);
        }
    }
    return parsed;
}

std::string ToolArguments::presetList()
{
    std::ostringstream s;
    // setw holds for the next item only, so it pads the name to 14 characters and leaves the
    // description alone.
    for (const auto& p : WeatherPresets::all())
        s << "  " << std::left << std::setw (14) << p.name << p.description << "\n";
    return s.str();
}

std::optional<WeatherState> ToolArguments::readWeather (const juce::String& text, juce::String& why)
{
    if (auto preset = WeatherPresets::find (text))
        return preset;
    // A text that opens with a bracket is treated as JSON, so a list is judged by the JSON path
    // and not reported as an unknown preset.
    if (! text.trimStart().startsWithChar ('{') && ! text.trimStart().startsWithChar ('['))
    {
        why = "not a preset";
        return std::nullopt;
    }

    // The limits of a file or a network answer: a word of deeply nested
    // brackets would otherwise overflow the parser's stack.
    if ((size_t) text.getNumBytesAsUTF8() > HttpLimits {}.maxBodyBytes)
    {
        why = "larger than " + juce::String ((int) (HttpLimits {}.maxBodyBytes >> 20)) + " MiB";
        return std::nullopt;
    }
    const auto json = JsonReaders::parseDocument (text, why);
    if (json.isVoid())
        return std::nullopt;
    return WeatherPresets::fromJson (json, why);
}

std::optional<WeatherState> ToolArguments::weatherOption (const ParsedArgs& parsed, const char* command, std::ostream& err)
{
    const auto it = parsed.options.find ("--weather");
    if (it == parsed.options.end())
        return WeatherState {};

    juce::String why;
    if (auto weather = readWeather (it->second, why))
        return weather;

    // The word itself only when it is short enough to read.
    const auto& word = it->second;
    // A word of 500 characters is shown as its first 60 followed by "... (500 characters)".
    const auto shown = word.length() <= 80 ? word : word.substring (0, 60) + "... (" + juce::String (word.length()) + " characters)";
    err << "stratolume " << command << ": --weather '" << shown << "': " << why << ".\n"
        << "It takes a preset or a JSON object of weather fields.\n"
        << "Presets:\n"
        << presetList()
        << "JSON fields: " << WeatherPresets::fieldNames() << "\n";
    return std::nullopt;
}

// value is written only when the option is present and valid, so the caller's default survives an
// absent option.
bool ToolArguments::numberOption (const ParsedArgs& parsed, const NumberOption::Spec& spec, double& value, const char* command,
                                  std::ostream& err)
{
    const auto it = parsed.options.find (spec.name);
    if (it == parsed.options.end())
        return true;

    if (const auto number = NumberOption::read (it->second, spec))
    {
        value = *number;
        return true;
    }
    err << "stratolume " << command << ": " << NumberOption::complaint (spec, it->second) << ".\n";
    return false;
}

bool ToolArguments::numberOption (const ParsedArgs& parsed, const NumberOption::Spec& spec, float& value, const char* command,
                                  std::ostream& err)
{
    // Starts from the caller's value, so an absent option brings the same float back. Because wide
    // is a double, the call below picks the other overload and does not call itself.
    double wide = value;
    if (! numberOption (parsed, spec, wide, command, err))
        return false;
    value = (float) wide;
    return true;
}

bool ToolArguments::readSmallFile (const juce::File& file, size_t limit, juce::MemoryBlock& bytes, juce::String& why)
{
    // readIntoMemoryBlock appends, so earlier contents have to go first.
    bytes.reset();
    juce::FileInputStream in (file);
    // Directories are asked about separately because on some systems opening one for reading
    // succeeds.
    if (file.isDirectory() || ! in.openedOk())
    {
        why = "cannot read '" + file.getFullPathName() + "'";
        return false;
    }
    // One byte past the limit is enough to tell a file of exactly limit bytes, which is accepted,
    // from a longer one.
    in.readIntoMemoryBlock (bytes, (ssize_t) (limit + 1));
    if (in.getStatus().failed())
    {
        why = "cannot read '" + file.getFullPathName() + "': " + in.getStatus().getErrorMessage();
        return false;
    }
    if (bytes.getSize() > limit)
    {
        // Smaller limits are named in bytes, since the shift would make them "0 MiB".
        why = limit >= (1u << 20) ? "larger than " + juce::String ((int) (limit >> 20)) + " MiB" : "larger than " + juce::String ((int) limit) + " bytes";
        return false;
    }
    return true;
}
