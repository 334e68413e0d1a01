/*
 * Implements the help text and the targets, render and generate commands. Render reads its
 * options, loads a state or timeline if one is named, opens the input, and drives a real processor
 * block by block as a host would, with the weather frozen in and swapped at block starts when a
 * timeline is used. Generate synthesises a short clip to feed into it. Both write to a temporary
 * file that takes the output name only once it is complete. Commands return 0 for success, 1 when
 * a file or its audio cannot be used and 2 for bad usage.
 */
#include "ToolCommands.h"
#include "ScreenshotCommand.h"

#include "StateCommand.h"
#include "Timeline.h"
#include "TimelineCommand.h"

#include "audio/weather/ModEngine.h"
#include "audio/PluginProcessor.h"
#include "audio/weather/WeatherPresets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <iomanip>
#include <sstream>
#include <unistd.h>

namespace
{
    // setw affects only the next item written, so it is repeated for each name. Names are padded
    // to 14 characters to line up the descriptions.
    std::string presetList()
    {
        std::ostringstream s;
        for (const auto& p : WeatherPresets::all())
            s << "  " << std::left << std::setw (14) << p.name << p.description << "\n";
        return s.str();
    }

    // An absent option gives the default WeatherState and not an empty result, so empty always
    // means that an error was printed. ToolArguments.cpp holds the same reading for commands in
    // files of their own; a rule changed in one has to change in the other for all commands to
    // read words alike.
    std::optional<WeatherState> weatherOption (const ToolCommands::ParsedArgs& parsed, std::ostream& err)
    {
        const auto it = parsed.options.find ("--weather");
        if (it == parsed.options.end())
            return WeatherState {};

        if (auto weather = WeatherPresets::parse (it->second))
            return weather;

        err << "stratolume: '" << it->second << "' is neither a preset nor a JSON object of weather fields.\n"
            << "Presets:\n" << presetList()
            << "JSON fields: temperature rain snow wind gust humidity cloud pressure isDay kind\n";
        return std::nullopt;
    }

    // Returns true when the option is absent and leaves value as the caller set it, so defaults
    // live with the caller.
    bool percentOption (const ToolCommands::ParsedArgs& parsed, const char* name, float& value, std::ostream& err)
    {
        const auto it = parsed.options.find (name);
        if (it == parsed.options.end())
            return true;

        if (auto p = ToolCommands::parsePercent (it->second))
        {
            value = *p;
            return true;
        }
        err << "stratolume: " << name << " takes a percentage from 0 to 100, not '" << it->second << "'.\n";
        return false;
    }

    // Takes the value in the parameter's own units, such as 75 for 75 per cent, and normalises it
    // through the parameter's range. id must name an existing parameter, as the pointer is used
    // unchecked.
    void setParameter (StratolumeAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Draws on stderr, so a result on stdout stays free of it, and only when stderr is a terminal,
    // so logs and pipes get no control characters.
    class ProgressBar
    {
    public:
        // A total of 0 also disables the bar, which keeps update() from dividing by zero.
        explicit ProgressBar (juce::int64 total) : total (total), enabled (isatty (STDERR_FILENO) && total > 0) {}

        void update (juce::int64 done)
        {
            if (! enabled)
                return;
            const int percent = (int) (100 * done / total);
            // Many blocks fall within the same percent, so the bar is redrawn only when the number
            // changes. lastPercent starts at -1 so that 0 is drawn too.
            if (percent == lastPercent)
                return;
            lastPercent = percent;
            // The bar is 40 characters wide: 37 per cent gives 14 marks and 26 spaces. The
            // carriage return in front of it redraws the same line.
            const int filled = percent * 40 / 100;
            std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                          std::string ((size_t) (40 - filled), ' ').c_str(), percent);
            std::fflush (stderr);
        }

        ~ProgressBar()
        {
            if (enabled)
                std::fprintf (stderr, "\n");
        }

    private:
        juce::int64 total;
        bool enabled;
        int lastPercent = -1;
    };
}

// The screenshot and timeline parts come from their commands' kUsage, which have to end with a
// line break to fit in here. Wrapping them in std::string makes + join text, as two plain
// character pointers cannot be added.
std::string ToolCommands::helpText()
{
    return "stratolume - the Stratolume weather effect on the command line\n"
           "\n"
           "Usage:\n"
           "  stratolume targets --weather W [--influence P]\n"
           "      Print the 42 effect targets and meter values for weather W as JSON.\n"
           "  stratolume render IN OUT [--weather W] [--influence P] [--mix P] [--block N] [--tail S]\n"
           "      Run an audio file (WAV, AIFF, FLAC, Ogg; mono or stereo) through the effect with\n"
           "      weather W frozen in, in host blocks of N samples (default 512), and write a\n"
           "      32-bit float WAV of the same length, plus S seconds of ringing tail.\n"
           "  stratolume render IN OUT --state FILE [--influence P] [--mix P] [--block N] [--tail S]\n"
           "      The same, starting the processor from a saved plug-in state block (parameters and\n"
           "      frozen weather) instead of --weather.\n"
           "  stratolume render IN OUT --timeline FILE [--hour-seconds N] [--influence P] [--mix P] [--block N] [--tail S]\n"
           "      The same with the weather changing over time, each change crossfaded over 15 s as a\n"
           "      live change is. FILE is a JSON list of steps [{\"at\": 0, \"weather\": \"calm\"},\n"
           "      {\"at\": 30, \"weather\": {\"rain\": 8}}] (seconds from the start, W as --weather takes it;\n"
           "      the first weather plays from the start) or an hourly forecast answer, as\n"
           "      'stratolume timeline' writes it, each hour lasting N seconds of audio (default 60).\n"
           "  stratolume state show FILE\n"
           "      Print what a saved plug-in state block holds (parameters, frozen weather, place\n"
           "      name and time) as JSON.\n"
           "  stratolume state make [--weather W [--name TEXT] | --audition PRESET] [--influence P] [--mix P] OUT\n"
           "      Write a state block; with --weather it is frozen to that weather, with --audition as the\n"
           "      editor's audition menu freezes it on a preset.\n"
           "  stratolume generate OUT [--seconds S] [--rate HZ]\n"
           "      Write a stereo test clip (chords, bass and hats; default 8 s at 48000 Hz) to try\n"
           "      the effect on.\n"
        + std::string (ScreenshotCommand::kUsage) +
           "  stratolume weather [--json] [--settings DIR] [--endpoints FILE]\n      Run the weather service until its first pass has ended and report place, status and weather.\n"
        + std::string (TimelineCommand::kUsage) +
           "\n"
           "P is a percentage 0..100 (influence and mix default to 100).\n"
           "W is a preset name or a JSON object with any of the fields temperature (C), rain (mm),\n"
           "snow (cm), wind and gust (m/s), humidity and cloud (%), pressure (hPa), isDay (true or\n"
           "false) and kind (0 none, 1 fog, 2 thunderstorm); missing fields keep the calm values.\n"
           "\n"
           "Presets:\n"
        + presetList();
}

// Options may stand before, between or after the positional words, whose order is kept. The first
// unknown option or missing value ends the parsing, so callers have to check error before using
// the rest. If an option is repeated, the last value stays.
ToolCommands::ParsedArgs ToolCommands::parseArgs (const juce::StringArray& args, const juce::StringArray& optionsWithValue)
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
            // Takes the next word without looking at it and steps over it, so a value that starts
            // with a dash is not mistaken for an option.
            parsed.options[word] = args[++i];
        }
        else
        {
            parsed.positional.add (word);
        }
    }
    return parsed;
}

// Accepts surrounding spaces and a trailing percent sign, so "75%" gives 75. The character test
// refuses words and exponents before the number is read, and both 0 and 100 are allowed.
std::optional<float> ToolCommands::parsePercent (const juce::String& text)
{
    const auto t = text.trim().trimCharactersAtEnd ("%");
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-+"))
        return std::nullopt;
    const double v = t.getDoubleValue();
    if (! (v >= 0.0 && v <= 100.0))
        return std::nullopt;
    return (float) v;
}

// Without options this prints the values for the default weather at full influence. Positional
// words are refused, so a forgotten --weather in front of a preset name is reported and does not
// pass silently.
int ToolCommands::targets (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    const auto parsed = parseArgs (args, { "--weather", "--influence" });
    if (parsed.error.isNotEmpty() || ! parsed.positional.isEmpty())
    {
        err << "stratolume targets: " << (parsed.error.isNotEmpty() ? parsed.error : "unexpected '" + parsed.positional[0] + "'")
            << ". Usage: stratolume targets --weather W [--influence P]\n";
        return 2;
    }

    const auto weather = weatherOption (parsed, err);
    float influence = 100.0f;
    if (! weather || ! percentOption (parsed, "--influence", influence, err))
        return 2;

    // The engine takes influence as a fraction from 0 to 1. Its values are then paired with names
    // by index, so fieldNames() has to follow the same order as the targets.
    const auto targets = ModEngine::compute (*weather, influence / 100.0f);
    auto* object = new juce::DynamicObject();
    for (int i = 0; i < ModTargets::numFields; ++i)
        object->setProperty (ModTargets::fieldNames()[(size_t) i], targets[i]);

    out << juce::JSON::toString (juce::var (object), false, 9) << "\n";
    return 0;
}

// Checks arguments and inputs first, then sets up the writer and the processor, then renders. The
// order after that is fixed: bus layout, parameters and frozen weather, prepareToPlay, the block
// loop, releaseResources, closing the writer and moving the file. Every return before the move
// leaves an existing output file as it was.
int ToolCommands::render (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    const auto parsed = parseArgs (args, { "--weather", "--state", "--timeline", "--hour-seconds", "--influence", "--mix",
                                           "--block", "--tail" });
    if (parsed.error.isNotEmpty() || parsed.positional.size() != 2)
    {
        err << "stratolume render: " << (parsed.error.isNotEmpty() ? parsed.error : juce::String ("needs IN and OUT"))
            << ". Usage: stratolume render IN OUT [--weather W | --state FILE | --timeline FILE [--hour-seconds N]]"
               " [--influence P] [--mix P] [--block N] [--tail S]\n";
        return 2;
    }

    const auto stateOption = parsed.options.find ("--state");
    const bool fromState = stateOption != parsed.options.end();
    const auto timelineOption = parsed.options.find ("--timeline");
    const bool fromTimeline = timelineOption != parsed.options.end();
    // Adds up how many weather sources were given; more than one is refused because each of them
    // would set the frozen weather.
    if ((int) fromState + (int) fromTimeline + (int) parsed.options.count ("--weather") > 1)
    {
        err << "stratolume render: --weather, --state and --timeline exclude each other (each says what weather plays).\n";
        return 2;
    }

    double hourSeconds = Timeline::kDefaultHourSeconds;
    if (auto it = parsed.options.find ("--hour-seconds"); it != parsed.options.end())
    {
        hourSeconds = it->second.getDoubleValue();
        // The range is written negated so that anything not clearly inside it fails. 0 is refused
        // because every hour would then start at the same moment.
        if (! fromTimeline || ! it->second.trim().containsOnly ("0123456789.") || ! (hourSeconds > 0.0 && hourSeconds <= 86400.0))
        {
            err << "stratolume render: --hour-seconds goes with --timeline and takes seconds above 0, up to 86400.\n";
            return 2;
        }
    }

    // With --state or --timeline there is no --weather, so this yields the default weather, which
    // is then not used. An empty result therefore still means a bad --weather.
    const auto weather = weatherOption (parsed, err);
    float influence = 100.0f, mix = 100.0f;
    if (! weather || ! percentOption (parsed, "--influence", influence, err) || ! percentOption (parsed, "--mix", mix, err))
        return 2;

    juce::MemoryBlock state;
    // Read before the audio is opened, so a bad state file ends the command before any output is
    // begun.
    if (fromState && ! StateCommand::readStateFile (juce::File::getCurrentWorkingDirectory().getChildFile (stateOption->second), state, err))
        return 1;

    Timeline::Read timeline;
    if (fromTimeline)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (timelineOption->second);
        timeline = Timeline::fromFile (file, hourSeconds);
        if (timeline.steps.empty())
        {
            err << "stratolume render: timeline '" << file.getFullPathName() << "': " << timeline.error << ".\n";
            return 1;
        }
        // Can only be checked after reading, as the file's content decides whether it is hourly. A
        // list of steps has its own times, and the option would have no effect on them.
        if (parsed.options.count ("--hour-seconds") > 0 && ! timeline.hourly)
        {
            err << "stratolume render: --hour-seconds applies to an hourly forecast answer, and '" << file.getFullPathName()
                << "' is a list of steps with their own times.\n";
            return 2;
        }
    }

    int blockSize = 512;
    if (auto it = parsed.options.find ("--block"); it != parsed.options.end())
    {
        // getIntValue stops at the first character that is not a digit and would read "12.5" as
        // 12, so the text is tested as well.
        blockSize = it->second.getIntValue();
        if (! it->second.trim().containsOnly ("0123456789") || blockSize < 1 || blockSize > 65536)
        {
            err << "stratolume render: --block takes a whole number of samples from 1 to 65536.\n";
            return 2;
        }
    }

    double tailSeconds = 0.0;
    if (auto it = parsed.options.find ("--tail"); it != parsed.options.end())
    {
        tailSeconds = it->second.getDoubleValue();
        // The tail may be 0, unlike the hour length, and is limited to an hour.
        if (! it->second.trim().containsOnly ("0123456789.") || ! (tailSeconds >= 0.0 && tailSeconds <= 3600.0))
        {
            err << "stratolume render: --tail takes seconds from 0 to 3600.\n";
            return 2;
        }
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto inFile = cwd.getChildFile (parsed.positional[0]);
    const auto outFile = cwd.getChildFile (parsed.positional[1]);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // createReaderFor returns null for a format it does not know, so a missing file and an
    // unreadable one end in the same message.
    std::unique_ptr<juce::AudioFormatReader> reader (inFile.existsAsFile() ? formats.createReaderFor (inFile) : nullptr);
    if (reader == nullptr)
    {
        err << "stratolume render: cannot read '" << inFile.getFullPathName() << "' as audio (WAV, AIFF, FLAC or Ogg).\n";
        return 1;
    }

    const int channels = (int) reader->numChannels;
    const double sampleRate = reader->sampleRate;
    if (channels < 1 || channels > 2)
    {
        err << "stratolume render: the input has " << channels << " channels; only mono and stereo are supported.\n";
        return 1;
    }
    // Also refuses a NaN rate from a damaged header, since the negated test fails for it.
    if (! (sampleRate >= 8000.0 && sampleRate <= 384000.0))
    {
        err << "stratolume render: unsupported sample rate " << sampleRate << ".\n";
        return 1;
    }

    if (outFile.isDirectory() || ! outFile.getParentDirectory().isDirectory())
    {
        err << "stratolume render: cannot write '" << outFile.getFullPathName() << "'.\n";
        return 1;
    }

    // Written beside the destination and moved over it only when complete, so
    // a failed render never leaves a partial file under the output name.
    juce::TemporaryFile temporary (outFile, juce::TemporaryFile::useHiddenFile);
    // Declared after temporary so that it is destroyed first: on an early return the file is
    // closed before TemporaryFile deletes it.
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr || stream->failedToOpen())
        {
            err << "stratolume render: cannot write '" << outFile.getFullPathName() << "'.\n";
            return 1;
        }
        juce::WavAudioFormat wav;
        // The writer takes over the stream only if it is created. Until the release below, stream
        // still owns it, so the failure path frees it.
        writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 32, {}, 0));
        if (writer == nullptr)
        {
            err << "stratolume render: cannot create a WAV writer for '" << outFile.getFullPathName() << "'.\n";
            return 1;
        }
        stream.release(); // the writer owns it now
    }

    // Rendering plays a frozen weather: the shared weather service must not
    // read the user's settings or go to the network for it.
    WeatherService::keepDefaultInactive();

    StratolumeAudioProcessor processor;
    // Input and output get the same channel set, because one buffer with the file's channel count
    // serves as both.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);

    if (fromState)
    {
        // The saved parameters and frozen weather, unless overridden here.
        processor.setStateInformation (state.getData(), (int) state.getSize());
        // Only options that were really given override the saved state. Setting both regardless
        // would replace the saved values with the 100 per cent defaults above.
        if (parsed.options.count ("--influence") > 0)
            setParameter (processor, StratolumeAudioProcessor::kInfluenceId, influence);
        if (parsed.options.count ("--mix") > 0)
            setParameter (processor, StratolumeAudioProcessor::kMixId, mix);
    }
    else
    {
        setParameter (processor, StratolumeAudioProcessor::kInfluenceId, influence);
        setParameter (processor, StratolumeAudioProcessor::kMixId, mix);

        // The first weather is frozen before prepareToPlay, so the processor is prepared with it
        // in place. For a timeline that is the first step, whatever its time says.
        FreezeCore::Snapshot snapshot;
        snapshot.valid = true;
        snapshot.weather = fromTimeline ? timeline.steps.front().weather : *weather;
        snapshot.time = juce::Time::currentTimeMillis();
        processor.applyFrozen (snapshot);
    }

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const juce::int64 inputLength = reader->lengthInSamples;
    // The tail is cut to whole samples: 1.5 s at 48000 Hz adds 72000.
    const juce::int64 totalLength = inputLength + (juce::int64) (tailSeconds * sampleRate);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    ProgressBar progress (totalLength);

    // The first step plays from the start. Each later one is installed as a
    // new frozen weather at the first block that starts at or after its time:
    // the processor sees it as it sees any weather change, once per host
    // block, and crossfades to it over the same 15 s.
    size_t nextStep = 1;
    // Gives the step's time in samples, rounded down. At 44100 Hz a step at 30 s is sample
    // 1323000; with blocks of 512 it takes effect at 1323008, the next block start.
    const auto stepSample = [&] (size_t i) { return (juce::int64) (timeline.steps[i].at * sampleRate); };

    for (juce::int64 position = 0; position < totalLength; position += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 are processed as 512 and
        // 488.
        const int len = (int) std::min<juce::int64> (blockSize, totalLength - position);
        bool changed = false;
        WeatherState next;
        // If several steps have come due since the last block, only the latest is installed.
        // Without a timeline the list is empty and the loop does nothing.
        for (; nextStep < timeline.steps.size() && stepSample (nextStep) <= position; ++nextStep)
        {
            next = timeline.steps[nextStep].weather;
            changed = true;
        }
        if (changed)
        {
            FreezeCore::Snapshot snapshot;
            snapshot.valid = true;
            snapshot.weather = next;
            snapshot.time = juce::Time::currentTimeMillis();
            processor.applyFrozen (snapshot);
        }

        // The last argument keeps the memory already allocated when the final block shrinks.
        // Clearing then gives silence wherever the read below does not write, which is what feeds
        // the tail.
        buffer.setSize (channels, len, false, false, true);
        buffer.clear();
        // Reads no further than the input's end: with 100 samples left and a block of 512, the
        // other 412 stay silent. The right channel is requested only for stereo.
        if (position < inputLength)
            reader->read (&buffer, 0, (int) std::min<juce::int64> (len, inputLength - position), position, true, channels > 1);

        processor.processBlock (buffer, midi);

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, len))
        {
            err << "stratolume render: writing '" << outFile.getFullPathName() << "' failed.\n";
            return 1;
        }
        progress.update (position + len);
    }

    processor.releaseResources();
    writer.reset(); // flushes the header

    // Has to come after the writer is closed, so that the file moved into place has its final
    // header.
    if (! temporary.overwriteTargetFileWithTemporary())
    {
        err << "stratolume render: cannot move the result to '" << outFile.getFullPathName() << "'.\n";
        return 1;
    }

    out << "Rendered " << inFile.getFileName() << " (" << channels << " ch, " << sampleRate << " Hz, "
        << totalLength << " samples) to " << outFile.getFullPathName() << "\n";
    return 0;
}

// Computes the whole clip in memory, then writes it as a 24-bit stereo WAV. The clip is a pure
// function of length and rate, so the same options give the same audio each time.
int ToolCommands::generate (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    const auto parsed = parseArgs (args, { "--seconds", "--rate" });
    if (parsed.error.isNotEmpty() || parsed.positional.size() != 1)
    {
        err << "stratolume generate: " << (parsed.error.isNotEmpty() ? parsed.error : juce::String ("needs OUT"))
            << ". Usage: stratolume generate OUT [--seconds S] [--rate HZ]\n";
        return 2;
    }

    double seconds = 8.0, rate = 48000.0;
    if (auto it = parsed.options.find ("--seconds"); it != parsed.options.end())
        seconds = it->second.getDoubleValue();
    if (auto it = parsed.options.find ("--rate"); it != parsed.options.end())
        rate = it->second.getDoubleValue();
    if (! (seconds > 0.0 && seconds <= 600.0) || ! (rate >= 8000.0 && rate <= 192000.0))
    {
        err << "stratolume generate: --seconds takes 0..600 and --rate 8000..192000.\n";
        return 2;
    }

    const auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile (parsed.positional[0]);
    // Fits an int even at the limits: 600 s at 192000 Hz is 115200000 samples.
    const int length = (int) (seconds * rate);
    juce::AudioBuffer<float> clip (2, length);
    clip.clear();

    // Two bars of a I-vi-IV-V progression at 120 bpm: plucked triads spread
    // across the stereo field, a sine bass and noise hats, so every effect of
    // the chain has something to act on.
    const double pi2 = juce::MathConstants<double>::twoPi;
    // Samples in one beat: half a second, or 24000 at 48000 Hz.
    const double beat = rate / 2.0;
    const double roots[] { 261.63, 220.0, 174.61, 196.0 };
    // A fixed seed makes the noise of the hats repeat from run to run.
    juce::Random random (2024);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        // For sample 100000 at 48000 Hz the beat index is 4 and the time within the beat is 4000 /
        // 48000, about 0.083 s.
        const int beatIndex = (int) (i / beat);
        const double inBeat = (i - beatIndex * beat) / rate;
        // Integer division holds each root for four beats, which is 2 s. Beats 4 to 7 use 220 Hz,
        // and after 16 beats, the default 8 s, the roots start over.
        const double root = roots[(beatIndex / 4) % 4];
        // Starts again every 2 s, together with the chord change, so each chord is plucked once.
        // By the end of the 2 s it has fallen to about 0.001.
        const double env = std::exp (-3.5 * std::fmod (t, 2.0));
        // Index 1 is the vi chord, which takes the smaller third: 220 * 1.1892 is about 261.6 Hz.
        const double third = root * ((beatIndex / 4) % 4 == 1 ? 1.1892 : 1.2599);
        // The left side carries root and third and the right side fifth and third, so the third
        // sits in the middle and the other two are spread apart.
        const double left = std::sin (pi2 * root * t) + 0.7 * std::sin (pi2 * third * t);
        const double right = std::sin (pi2 * root * 1.4983 * t) + 0.7 * std::sin (pi2 * third * t);
        // Plays a quarter of the root's frequency, about 65.4 Hz for the first chord, and is
        // struck again on each beat because its decay follows inBeat.
        const double bass = 0.8 * std::sin (pi2 * root * 0.25 * t) * std::exp (-2.0 * inBeat);
        // inBeat runs from 0 to 0.5 s, so the remainder by 0.25 gives two short hits per beat. Odd
        // beats are about twice as loud as even ones.
        const double hat = (beatIndex % 2 == 1 ? 0.25 : 0.12) * (random.nextFloat() * 2.0 - 1.0) * std::exp (-60.0 * std::fmod (inBeat, 0.25));
        // The left peak cannot pass 0.22 * (1.7 + 0.8) + 0.25 = 0.8, which leaves headroom below
        // full scale. Raising a level means checking this sum again, since integer samples clip at
        // 1.
        clip.setSample (0, i, (float) (0.22 * (env * left + bass) + hat));
        clip.setSample (1, i, (float) (0.22 * (env * right + bass) + hat * 0.8));
    }

    juce::TemporaryFile temporary (outFile, juce::TemporaryFile::useHiddenFile);
    {
        auto stream = temporary.getFile().createOutputStream();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer;
        // A missing or unopened stream leaves writer null, so both kinds of failure meet in the
        // one check below.
        if (stream != nullptr && ! stream->failedToOpen())
            writer.reset (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
        if (writer == nullptr)
        {
            err << "stratolume generate: cannot write '" << outFile.getFullPathName() << "'.\n";
            return 1;
        }
        stream.release();
        if (! writer->writeFromAudioSampleBuffer (clip, 0, length))
        {
            err << "stratolume generate: writing '" << outFile.getFullPathName() << "' failed.\n";
            return 1;
        }
    }
    // Placed after the inner block, whose end destroys the writer and so completes and closes the
    // file before it is moved.
    if (! temporary.overwriteTargetFileWithTemporary())
    {
        err << "stratolume generate: cannot write '" << outFile.getFullPathName() << "'.\n";
        return 1;
    }

    out << "Wrote " << outFile.getFullPathName() << " (" << seconds << " s, " << rate << " Hz, stereo)\n";
    return 0;
}
