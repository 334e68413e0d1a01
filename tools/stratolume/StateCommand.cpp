/*
 * Prints a saved plug-in state block as JSON, or makes a new one from options. Both actions work
 * through a real processor: show loads the block into it and describes what it then holds, while
 * make sets parameters, depths and a frozen weather on it and saves what it reports as its state.
 * The weather service is made inactive before either processor is constructed.
 */
#include "StateCommand.h"

#include "editor/panels/Audition.h"

#include "DepthOption.h"
#include "JsonOutput.h"
#include "OutputTarget.h"
#include "ToolArguments.h"
#include "processor/PluginProcessor.h"
#include "weather/WeatherPresets.h"

namespace
{
    constexpr const char* kShortUsage = "Usage: stratolume state show FILE\n"
                                        "       stratolume state make [--weather W [--name TEXT] | --audition PRESET] [--influence P] [--mix P]\n"
                                        "                             [--depth ELEMENT=P[,ELEMENT=P...]] OUT\n";

    // Reads the processor rather than the block, so the JSON tells what the plug-in holds after
    // loading. The objects made with new are reference counted and belong to the juce::var that
    // wraps them, so nothing is deleted here.
    juce::var describe (StratolumeAudioProcessor& processor)
    {
        auto* parameters = new juce::DynamicObject();
        // getRawParameterValue gives the value in the parameter's own range, not the 0 to 1 form
        // that hosts use.
        for (const char* id : { StratolumeAudioProcessor::kInfluenceId, StratolumeAudioProcessor::kMixId })
            parameters->setProperty (id, processor.apvts.getRawParameterValue (id)->load());

        // The depths by element, as --depth names them.
        auto* depths = new juce::DynamicObject();
        for (const auto& element : Depths::kElements)
            depths->setProperty (element.key, processor.apvts.getRawParameterValue (element.parameterId)->load());

        auto* root = new juce::DynamicObject();
        root->setProperty ("parameters", juce::var (parameters));
        root->setProperty ("depths", juce::var (depths));

        const auto snapshot = processor.getFrozenSnapshot();
        // Written in both cases, so a reader can test it first; weather, name and time are present
        // only when it is true.
        root->setProperty ("frozen", snapshot.valid);
        if (snapshot.valid)
        {
            root->setProperty ("weather", WeatherPresets::toJson (snapshot.weather));
            root->setProperty ("name", juce::String::fromUTF8 (snapshot.name.c_str()));
            root->setProperty ("time", (juce::int64) snapshot.time);
            // An audition of a preset, as the editor shows it; absent for a
            // freeze of the live weather.
            if (! snapshot.audition.empty())
                root->setProperty ("audition", juce::String (snapshot.audition));
            // A time of 0 or less gets no text, as it would print as a date at or before the start
            // of 1970.
            if (snapshot.time > 0)
                root->setProperty ("timeText", juce::Time (snapshot.time).toISO8601 (true));
        }
        return juce::var (root);
    }

    int show (const juce::StringArray& words, std::ostream& out, std::ostream& err)
    {
        if (words.size() != 1)
        {
            err << "stratolume state show: needs one FILE. " << kShortUsage;
            return 2;
        }

        juce::MemoryBlock block;
        // A relative path is taken from the working directory; getChildFile leaves an absolute
        // path as it is.
        if (! StateCommand::readStateFile (juce::File::getCurrentWorkingDirectory().getChildFile (words[0]), block, err))
            return 1;

        WeatherService::keepDefaultInactive();
        StratolumeAudioProcessor processor;
        processor.setStateInformation (block.getData(), (int) block.getSize());
        out << JsonOutput::toText (describe (processor), false, 9) << "\n";
        return 0;
    }

    int make (const juce::StringArray& args, std::ostream& out, std::ostream& err)
    {
        const auto parsed = ToolArguments::parseArgs (args, { "--weather", "--name", "--audition", "--influence", "--mix", "--depth" });
        if (parsed.error.isNotEmpty() || parsed.positional.size() != 1)
        {
            err << "stratolume state make: " << (parsed.error.isNotEmpty() ? parsed.error : juce::String ("needs one OUT"))
                << ". " << kShortUsage;
            return 2;
        }

        // Called whether or not --weather was given, so a value here doesn't prove that the option
        // was present. The code below looks in parsed.options for that before it freezes anything.
        const auto weather = ToolArguments::weatherOption (parsed, "state make", err);
        float influence = 100.0f, mix = 100.0f;
        if (! weather || ! ToolArguments::numberOption (parsed, NumberOption::percent ("--influence"), influence, "state make", err)
            || ! ToolArguments::numberOption (parsed, NumberOption::percent ("--mix"), mix, "state make", err))
            return 2;

        WeatherService::keepDefaultInactive();
        StratolumeAudioProcessor processor;
        for (const auto& [id, value] : { std::pair { StratolumeAudioProcessor::kInfluenceId, influence },
                                         std::pair { StratolumeAudioProcessor::kMixId, mix } })
        {
            // A parameter that wasn't named keeps the processor's own default; the 100 set above
            // is not written to it. The parameter ids must match the option names without their
            // dashes for this lookup to work.
            if (parsed.options.count (juce::String ("--") + id) == 0)
                continue;
            auto* parameter = processor.apvts.getParameter (id);
            // The host-facing setter takes 0 to 1, so the percentage is converted through the
            // parameter's own range first.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        if (! DepthOption::apply (parsed, processor, "state make", err))
            return 2;

        const auto weatherText = parsed.options.find ("--weather");
        const auto name = parsed.options.find ("--name");
        // Checked before the audition branch, so --name with --audition and no --weather ends here
        // with this message.
        if (weatherText == parsed.options.end() && name != parsed.options.end())
        {
            err << "stratolume state make: --name goes with --weather (only a frozen weather carries a place name).\n";
            return 2;
        }

        if (const auto audition = parsed.options.find ("--audition"); audition != parsed.options.end())
        {
            // As the editor's audition menu makes it.
            int item = Audition::kLive;
            // Same numbering as the audition menu: 1 plus the index, with kLive left in place when
            // no preset has that name.
            for (size_t i = 0; i < Audition::choices().size(); ++i)
                if (audition->second == Audition::choices()[i].preset)
                    item = 1 + (int) i;
            if (item == Audition::kLive || weatherText != parsed.options.end() || name != parsed.options.end())
            {
                err << "stratolume state make: --audition takes a preset name, without --weather or --name.\n";
                return 2;
            }
            Audition::apply (processor, item, juce::Time::currentTimeMillis());
        }
        else if (weatherText != parsed.options.end())
        {
            FreezeCore::Snapshot snapshot;
            snapshot.valid = true;
            snapshot.weather = *weather;
            snapshot.name = name != parsed.options.end() ? name->second.toStdString() : std::string();
            snapshot.time = juce::Time::currentTimeMillis();
            processor.applyFrozen (snapshot);
        }

        // Taken last, since the block captures the parameters, depths and freeze as they stand at
        // this call.
        juce::MemoryBlock block;
        processor.getStateInformation (block);

        OutputTarget target (parsed.positional[0], false);
        if (! target.writeWhole (block.getData(), block.getSize()))
        {
            err << "stratolume state make: " << target.problem() << ".\n";
            return 1;
        }

        out << "Wrote " << target.name() << " (" << block.getSize() << " bytes"
            << (processor.isFrozen() ? ", frozen" : "") << ")\n";
        return 0;
    }
}

bool StateCommand::readStateFile (const juce::File& file, juce::MemoryBlock& block, std::ostream& err)
{
    // A state block is a few hundred bytes; refuse anything absurdly large.
    juce::String why;
    // 16 << 20 is 16777216 bytes, which also keeps the size well within the int that JUCE's state
    // functions take.
    if (! ToolArguments::readSmallFile (file, 16 << 20, block, why))
    {
        // A reason that starts with "cannot" is already a whole message; any other is put after
        // the file's name.
        err << "stratolume: " << (why.startsWith ("cannot") ? why : "cannot read '" + file.getFullPathName() + "': " + why) << ".\n";
        return false;
    }

    // getXmlFromBinary gives null when the data lacks JUCE's binary XML header. Beyond that only
    // the root tag is checked, ignoring case, so a block with missing parameters still passes.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("STATE"))
    {
        err << "stratolume: '" << file.getFullPathName() << "' is not a Stratolume state block.\n";
        return false;
    }
    return true;
}

int StateCommand::run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    if (args.isEmpty())
    {
        err << kShortUsage;
        return 2;
    }

    // The action word is removed from a copy, so args[0] can still be compared and quoted below.
    auto rest = args;
    rest.remove (0);
    if (args[0] == "show")
        return show (rest, out, err);
    if (args[0] == "make")
        return make (rest, out, err);

    err << "stratolume state: unknown action '" << args[0] << "'. " << kShortUsage;
    return 2;
}
