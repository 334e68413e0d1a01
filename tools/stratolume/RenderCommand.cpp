/*
 * Plays an audio file through the plugin's processor under a fixed or stepped weather and writes
 * the result as a 32-bit WAV. Options are checked first, then the files they name, then the
 * input's format; the output is opened last, so a refusal before that leaves it untouched. One
 * loop then reads a chunk, processes it in place block by block, and writes it. The result is 2
 * for a wrong command line, 1 when a file or its content cannot be used, and 0 once the output is
 * committed.
 */
#include "RenderCommand.h"

#include "DepthOption.h"
#include "InputAudio.h"
#include "OutputTarget.h"
#include "StateCommand.h"
#include "Timeline.h"
#include "ToolArguments.h"
#include "WavWriter.h"

#include "processor/PluginProcessor.h"
#include "weather/WeatherPresets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
    // The last two flags are whole and aboveMin: 0.5 is accepted, 0 is not.
    constexpr NumberOption::Spec kHourSeconds { "--hour-seconds", 0.0, 86400.0, "seconds", false, true };
    constexpr NumberOption::Spec kBlock { "--block", 1.0, 65536.0, "samples", true };
    constexpr NumberOption::Spec kTail { "--tail", 0.0, 3600.0, "seconds" };

    // The value is in the parameter's own units (the callers pass percentages from 0 to 100) and
    // is converted to the 0 to 1 scale that juce's notifying setter takes. The id must name an
    // existing parameter.
    void setParameter (StratolumeAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // One note when part of the timeline lies past the end of the render,
    // so that a day of weather over a short clip does not pass unsaid.
    void noteUnheardSteps (const Timeline::Read& timeline, juce::int64 totalLength, double sampleRate, double hourSeconds,
                           std::ostream& err)
    {
        const double end = (double) totalLength / sampleRate;
        // Compares in samples, as the render loop does, so a step exactly at the end counts as
        // unheard.
        const auto heard = (size_t) std::count_if (timeline.steps.begin(), timeline.steps.end(),
                                                   [&] (const Timeline::Step& s) { return s.at * sampleRate < (double) totalLength; });
        if (heard == timeline.steps.size())
            return;

        // At least 1 here, since an empty timeline has already returned, so the division below is
        // defined.
        const auto count = timeline.steps.size();
        err << "stratolume render: note: the render lasts " << juce::String (end, 2) << " s, and only " << heard << " of the timeline's "
            << count << (timeline.hourly ? " hours" : " steps") << " start within it";
        // Rounded down to a millisecond so that the suggestion does not overshoot: a 10 s render
        // with 24 hours gives 0.416, and 24 × 0.416 = 9.984 s still fits.
        const double fitting = std::floor (end / (double) count * 1000.0) / 1000.0;
        // When the share of each hour rounds down to 0, no value is suggested, because
        // --hour-seconds refuses 0.
        if (timeline.hourly)
            err << " (at " << juce::String (hourSeconds) << " s an hour"
                << (fitting > 0.0 ? "; --hour-seconds " + juce::String (fitting) + " would fit them all" : juce::String()) << ")";
        err << ".\n";
    }

    // Draws on standard error, and only when that is a terminal: a redirected log gets no carriage
    // returns, and standard output stays free for audio.
    class ProgressBar
    {
    public:
        // The test for totalUnits above 0 also guards the division in update().
        explicit ProgressBar (juce::int64 totalUnits) : total (totalUnits), enabled (isatty (STDERR_FILENO) && totalUnits > 0) {}

        void update (juce::int64 done)
        {
            if (! enabled)
                return;
            // Multiplied before dividing, or the integer quotient would stay 0 until the end: 150
            // of 200 gives 75, which fills 30 of the 40 cells.
            const int percent = (int) (100 * done / total);
            // Many calls fall within the same percent; redrawing only on a change keeps terminal
            // output small.
            if (percent == lastPercent)
                return;
            lastPercent = percent;
            const int filled = percent * 40 / 100;
            std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                          std::string ((size_t) (40 - filled), ' ').c_str(), percent);
            std::fflush (stderr);
        }

        // Ends the bar's line, so that whatever is printed next starts a line
        // of its own.
        void finish()
        {
            if (enabled && lastPercent >= 0)
                std::fprintf (stderr, "\n");
            // Makes a second call silent, so finishing by hand and again in the destructor prints
            // one newline.
            enabled = false;
        }

        ~ProgressBar() { finish(); }

    private:
        juce::int64 total;
        bool enabled;
        int lastPercent = -1;
    };
}

int RenderCommand::run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    const auto parsed = ToolArguments::parseArgs (args, { "--weather", "--state", "--timeline", "--hour-seconds", "--influence", "--mix",
                                                          "--depth", "--block", "--tail" });
    if (parsed.error.isNotEmpty() || parsed.positional.size() != 2)
    {
        err << "stratolume render: " << (parsed.error.isNotEmpty() ? parsed.error : juce::String ("needs IN and OUT"))
            << ". Usage: stratolume render IN OUT [--weather W | --state FILE | --timeline FILE [--hour-seconds N]]"
               " [--influence P] [--mix P] "
            << DepthOption::kUsage << " [--block N] [--tail S]\n";
        return 2;
    }

    const auto stateOption = parsed.options.find ("--state");
    const bool fromState = stateOption != parsed.options.end();
    const auto timelineOption = parsed.options.find ("--timeline");
    const bool fromTimeline = timelineOption != parsed.options.end();
    // Any two of the three bring the sum above 1; giving none is accepted.
    if ((int) fromState + (int) fromTimeline + (int) parsed.options.count ("--weather") > 1)
    {
        err << "stratolume render: --weather, --state and --timeline exclude each other (each says what weather plays).\n";
        return 2;
    }

    double hourSeconds = Timeline::kDefaultHourSeconds;
    if (parsed.options.count ("--hour-seconds") > 0 && ! fromTimeline)
    {
        err << "stratolume render: --hour-seconds goes with --timeline.\n";
        return 2;
    }

    const auto weather = ToolArguments::weatherOption (parsed, "render", err);
    float influence = 100.0f, mix = 100.0f;
    int blockSize = 512;
    double blockWord = blockSize, tailSeconds = 0.0;
    // Filled only so that a bad depth is refused before any file is touched; the depths that play
    // are set by DepthOption::apply() further down.
    ElementDepths checkedDepths;
    // The chain stops at the first option refused, so those after it are not looked at. An option
    // left out keeps the default set above.
    if (! weather || ! ToolArguments::numberOption (parsed, kHourSeconds, hourSeconds, "render", err)
        || ! ToolArguments::numberOption (parsed, NumberOption::percent ("--influence"), influence, "render", err)
        || ! ToolArguments::numberOption (parsed, NumberOption::percent ("--mix"), mix, "render", err)
        || ! ToolArguments::numberOption (parsed, kBlock, blockWord, "render", err)
        || ! ToolArguments::numberOption (parsed, kTail, tailSeconds, "render", err)
        || ! DepthOption::read (parsed, checkedDepths, "render", err))
        return 2;
    // kBlock admits only whole numbers from 1 to 65536, so the cast loses nothing and blockSize
    // can be divided by.
    blockSize = (int) blockWord;

    juce::MemoryBlock state;
    if (fromState && ! StateCommand::readStateFile (juce::File::getCurrentWorkingDirectory().getChildFile (stateOption->second), state, err))
        return 1;

    Timeline::Read timeline;
    if (fromTimeline)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (timelineOption->second);
        timeline = Timeline::fromFile (file, hourSeconds);
        // No steps is the sign of failure; past this test steps.front() exists.
        if (timeline.steps.empty())
        {
            err << "stratolume render: timeline '" << file.getFullPathName() << "': " << timeline.error << ".\n";
            return 1;
        }
        // Whether the timeline is hourly is known only after reading it, so this misuse of an
        // option is found late but still returns 2.
        if (parsed.options.count ("--hour-seconds") > 0 && ! timeline.hourly)
        {
            err << "stratolume render: --hour-seconds applies to an hourly forecast answer, and '" << file.getFullPathName()
                << "' is a list of steps with their own times.\n";
            return 2;
        }
    }

    const auto inFile = juce::File::getCurrentWorkingDirectory().getChildFile (parsed.positional[0]);
    OutputTarget target (parsed.positional[1], true);
    if (target.problem().isNotEmpty())
    {
        err << "stratolume render: " << target.problem() << ".\n";
        return 1;
    }
    // The files the render reads are gone once the output replaces one of them.
    std::vector<std::pair<const char*, juce::File>> readFiles { { "the input", inFile } };
    if (fromState)
        readFiles.push_back ({ "the state", juce::File::getCurrentWorkingDirectory().getChildFile (stateOption->second) });
    if (fromTimeline)
        readFiles.push_back ({ "the timeline", juce::File::getCurrentWorkingDirectory().getChildFile (timelineOption->second) });
    for (const auto& [what, file] : readFiles)
    {
        // The comparison is by file identity, so it also catches a hard link and standard output
        // redirected to one of these files.
        if (target.isSameFileAs (file))
        {
            err << "stratolume render: the output " << (target.isStandardOutput() ? target.name() : "'" + target.name() + "'")
                << " is " << what << " '" << file.getFullPathName() << "' itself; give another output. Nothing was written.\n";
            return 1;
        }
    }

    auto input = InputAudio::open (inFile);
    auto& reader = input.reader;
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
    // Negating the accepted range also refuses a NaN rate, for which every comparison is false.
    if (! (sampleRate >= 8000.0 && sampleRate <= 384000.0))
    {
        err << "stratolume render: unsupported sample rate " << sampleRate << ".\n";
        return 1;
    }

    if (input.length < input.claimedLength)
        err << "stratolume render: warning: '" << inFile.getFullPathName() << "' holds " << input.length << " samples ("
            << juce::String ((double) input.length / sampleRate, 2) << " s), but its header claims " << input.claimedLength << " ("
            << juce::String ((double) input.claimedLength / sampleRate, 2) << " s); rendering what it holds.\n";
    else if (input.endMissing)
        err << "stratolume render: warning: '" << inFile.getFullPathName() << "' ends without the page that closes an Ogg stream (it was cut short); it holds "
            << input.length << " samples (" << juce::String ((double) input.length / sampleRate, 2) << " s); rendering what it holds.\n";

    // Rendering plays a frozen weather: the shared weather service must not
    // read the user's settings or go to the network for it.
    WeatherService::keepDefaultInactive();

    StratolumeAudioProcessor processor;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    // Input and output get the same channel set because each block is processed in place, in one
    // buffer that serves as both.
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);

    if (fromState)
    {
        // The saved parameters and frozen weather, unless overridden here.
        processor.setStateInformation (state.getData(), (int) state.getSize());
        // influence and mix hold 100 when their options are absent, so setting them
        // unconditionally would overwrite the values the state has just restored.
        if (parsed.options.count ("--influence") > 0)
            setParameter (processor, StratolumeAudioProcessor::kInfluenceId, influence);
        if (parsed.options.count ("--mix") > 0)
            setParameter (processor, StratolumeAudioProcessor::kMixId, mix);
    }
    else
    {
        setParameter (processor, StratolumeAudioProcessor::kInfluenceId, influence);
        setParameter (processor, StratolumeAudioProcessor::kMixId, mix);

        FreezeCore::Snapshot snapshot;
        snapshot.valid = true;
        // Exactly one source applies here: the timeline has a first step, as checked above, and
        // otherwise the weather option was read successfully.
        snapshot.weather = fromTimeline ? timeline.steps.front().weather : *weather;
        snapshot.time = juce::Time::currentTimeMillis();
        processor.applyFrozen (snapshot);
    }
    // Over the state's depths too, like --influence and --mix; checked above.
    DepthOption::apply (parsed, processor, "render", err);

    // There is no host to announce these, so the command does it before the first block. blockSize
    // is the largest block the loop will pass.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const juce::int64 inputLength = input.length;
    // The tail is cut to whole samples: 0.5 s at 44100 Hz adds 22050. With an empty input and no
    // tail the total is 0 and the loop below does not run.
    const juce::int64 totalLength = inputLength + (juce::int64) (tailSeconds * sampleRate);

    // Opened only now that everything it depends on is known: a FIFO waits
    // here for its reader, and the header carries the whole length at once.
    if (! target.open())
    {
        err << "stratolume render: " << target.problem() << ".\n";
        return 1;
    }
    // The target keeps ownership of the stream, so the writer has to be finished before commit()
    // or abandon() destroys it.
    WavWriter writer (target.stream(), sampleRate, channels, 32, totalLength);
    // Read and written a chunk of many blocks at a time, so that the files
    // cost a few large reads and writes rather than two calls a block; the
    // processor still sees blocks of blockSize.
    const int blocksPerChunk = std::max (1, 32768 / blockSize);
    // A whole number of blocks, so a chunk's edge never shortens a block; only the last block of
    // the render can be short.
    juce::AudioBuffer<float> chunk (channels, blockSize * blocksPerChunk);
    juce::MidiBuffer midi;
    ProgressBar progress (totalLength);

    // The first step plays from the start. Each later one is installed as a
    // new frozen weather at the first block that starts at or after its time:
    // the processor sees it as it sees any weather change, once per host
    // block, and crossfades to it over the same 15 s.
    size_t nextStep = 1;
    // In double until it is known to fit: a step at 1e15 s would overflow
    // the conversion. A step at or past the end is never reached.
    const auto stepSample = [&] (size_t i) {
        const double at = timeline.steps[i].at * sampleRate;
        return at < (double) totalLength ? (juce::int64) at : totalLength;
    };
    // Printed before the first progress update, so the note does not land on the bar's line.
    if (fromTimeline)
        noteUnheardSteps (timeline, totalLength, sampleRate, hourSeconds, err);
    for (juce::int64 chunkStart = 0; chunkStart < totalLength; chunkStart += chunk.getNumSamples())
    {
        const int chunkLength = (int) std::min<juce::int64> (chunk.getNumSamples(), totalLength - chunkStart);
        // The input fills the chunk; only the part past its end (the tail)
        // is cleared.
        const int fromInput = (int) juce::jlimit<juce::int64> (0, chunkLength, inputLength - chunkStart);
        // With 40000 input samples, a tail of 10000 and chunks of 32768, the first chunk is all
        // input; the second has 17232 samples, 7232 read and 10000 cleared. A chunk wholly inside
        // the tail reads nothing.
        if (fromInput > 0)
            reader->read (&chunk, 0, fromInput, chunkStart, true, channels > 1);
        // The buffer is reused and still holds the processed sound of the previous chunk, which
        // would otherwise be fed in again as the tail.
        for (int ch = 0; ch < channels && fromInput < chunkLength; ++ch)
            juce::FloatVectorOperations::clear (chunk.getWritePointer (ch, fromInput), chunkLength - fromInput);

        for (int offset = 0; offset < chunkLength; offset += blockSize)
        {
            const juce::int64 position = chunkStart + offset;
            const int len = std::min (blockSize, chunkLength - offset);
            bool changed = false;
            WeatherState next;
            // Several steps may have come due since the last block; all are passed and only the
            // latest is installed. At 48000 Hz a step at 2.5 s is sample 120000, so with blocks of
            // 512 it takes effect at 235 × 512 = 120320. This relies on the steps being in order
            // of time, since one that is not due holds back those behind it.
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

            // Refers to the chunk's own memory at this offset without copying, so what the
            // processor writes is already in place for the writer.
            juce::AudioBuffer<float> block (chunk.getArrayOfWritePointers(), channels, offset, len);
            processor.processBlock (block, midi);
        }

        if (! writer.writeFromAudioSampleBuffer (chunk, 0, chunkLength))
        {
            // The bar's line is ended before the message, and abandon() comes before problem() is
            // read because it records the reason and removes the partial file.
            progress.finish();
            target.abandon();
            err << "stratolume render: " << target.problem() << ".\n";
            return 1;
        }
        progress.update (chunkStart + chunkLength);
    }

    progress.finish();
    processor.releaseResources();

    // A file is moved over the target only after the writer has finished successfully; otherwise
    // abandon() leaves the old file as it was. Either call sets problem() when it returns false.
    if (! (writer.finish() ? target.commit() : target.abandon()))
    {
        err << "stratolume render: " << target.problem() << ".\n";
        return 1;
    }

    // Standard output carries the audio; the summary goes beside it.
    (target.isStandardOutput() ? err : out) << "Rendered " << inFile.getFileName() << " (" << channels << " ch, " << sampleRate
                                            << " Hz, " << totalLength << " samples) to " << target.name() << "\n";
    return 0;
}
