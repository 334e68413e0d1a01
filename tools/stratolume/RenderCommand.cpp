#include "RenderCommand.h"

#include "DepthOption.h"
#include "StateCommand.h"
#include "Timeline.h"
#include "ToolArguments.h"

#include "audio/PluginProcessor.h"
#include "audio/weather/WeatherPresets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace
{
    void setParameter (StratolumeAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    class ProgressBar
    {
    public:
        explicit ProgressBar (juce::int64 totalUnits) : total (totalUnits), enabled (isatty (STDERR_FILENO) && totalUnits > 0) {}

        void update (juce::int64 done)
        {
            if (! enabled)
                return;
            const int percent = (int) (100 * done / total);
            if (percent == lastPercent)
                return;
            lastPercent = percent;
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
    if ((int) fromState + (int) fromTimeline + (int) parsed.options.count ("--weather") > 1)
    {
        err << "stratolume render: --weather, --state and --timeline exclude each other (each says what weather plays).\n";
        return 2;
    }

    double hourSeconds = Timeline::kDefaultHourSeconds;
    if (auto it = parsed.options.find ("--hour-seconds"); it != parsed.options.end())
    {
        hourSeconds = it->second.getDoubleValue();
        if (! fromTimeline || ! it->second.trim().containsOnly ("0123456789.") || ! (hourSeconds > 0.0 && hourSeconds <= 86400.0))
        {
            err << "stratolume render: --hour-seconds goes with --timeline and takes seconds above 0, up to 86400.\n";
            return 2;
        }
    }

    const auto weather = ToolArguments::weatherOption (parsed, err);
    float influence = 100.0f, mix = 100.0f;
    ElementDepths checkedDepths;
    if (! weather || ! ToolArguments::percentOption (parsed, "--influence", influence, err) || ! ToolArguments::percentOption (parsed, "--mix", mix, err)
        || ! DepthOption::read (parsed, checkedDepths, err))
        return 2;

    juce::MemoryBlock state;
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
    std::unique_ptr<juce::AudioFormatReader> reader;
    // The format that claims the file's extension, as the manager picks it,
    // but reading through a buffer: the WAV reader asks for a few kilobytes
    // at a time, and a system call for each cost more than the copy.
    if (auto* format = formats.findFormatForFileExtension (inFile.getFileExtension()); format != nullptr && inFile.existsAsFile())
        if (auto in = inFile.createInputStream())
            reader.reset (format->createReaderFor (new juce::BufferedInputStream (in.release(), 1 << 17, true), true));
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
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        // Every chunk of output is at least 64 KB (16384 frames or more of
        // 32-bit samples), so with a buffer no larger the stream hands each
        // chunk straight to the file in one write; a larger buffer would only
        // copy every byte once more (and a megabyte of it costs page faults).
        auto stream = temporary.getFile().createOutputStream (1 << 16);
        if (stream == nullptr || stream->failedToOpen())
        {
            err << "stratolume render: cannot write '" << outFile.getFullPathName() << "'.\n";
            return 1;
        }
        juce::WavAudioFormat wav;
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
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);

    if (fromState)
    {
        // The saved parameters and frozen weather, unless overridden here.
        processor.setStateInformation (state.getData(), (int) state.getSize());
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
        snapshot.weather = fromTimeline ? timeline.steps.front().weather : *weather;
        snapshot.time = juce::Time::currentTimeMillis();
        processor.applyFrozen (snapshot);
    }
    // Over the state's depths too, like --influence and --mix; checked above.
    DepthOption::apply (parsed, processor, err);

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const juce::int64 inputLength = reader->lengthInSamples;
    const juce::int64 totalLength = inputLength + (juce::int64) (tailSeconds * sampleRate);
    // Read and written a chunk of many blocks at a time, so that the files
    // cost a few large reads and writes rather than two calls a block; the
    // processor still sees blocks of blockSize.
    const int blocksPerChunk = std::max (1, 32768 / blockSize);
    juce::AudioBuffer<float> chunk (channels, blockSize * blocksPerChunk);
    juce::MidiBuffer midi;
    ProgressBar progress (totalLength);

    // The first step plays from the start. Each later one is installed as a
    // new frozen weather at the first block that starts at or after its time:
    // the processor sees it as it sees any weather change, once per host
    // block, and crossfades to it over the same 15 s.
    size_t nextStep = 1;
    const auto stepSample = [&] (size_t i) { return (juce::int64) (timeline.steps[i].at * sampleRate); };
    for (juce::int64 chunkStart = 0; chunkStart < totalLength; chunkStart += chunk.getNumSamples())
    {
        const int chunkLength = (int) std::min<juce::int64> (chunk.getNumSamples(), totalLength - chunkStart);
        // The input fills the chunk; only the part past its end (the tail)
        // is cleared.
        const int fromInput = (int) juce::jlimit<juce::int64> (0, chunkLength, inputLength - chunkStart);
        if (fromInput > 0)
            reader->read (&chunk, 0, fromInput, chunkStart, true, channels > 1);
        for (int ch = 0; ch < channels && fromInput < chunkLength; ++ch)
            juce::FloatVectorOperations::clear (chunk.getWritePointer (ch, fromInput), chunkLength - fromInput);

        for (int offset = 0; offset < chunkLength; offset += blockSize)
        {
            const juce::int64 position = chunkStart + offset;
            const int len = std::min (blockSize, chunkLength - offset);
            bool changed = false;
            WeatherState next;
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

            juce::AudioBuffer<float> block (chunk.getArrayOfWritePointers(), channels, offset, len);
            processor.processBlock (block, midi);
        }

        if (! writer->writeFromAudioSampleBuffer (chunk, 0, chunkLength))
        {
            err << "stratolume render: writing '" << outFile.getFullPathName() << "' failed.\n";
            return 1;
        }
        progress.update (chunkStart + chunkLength);
    }

    processor.releaseResources();
    writer.reset(); // flushes the header

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        err << "stratolume render: cannot move the result to '" << outFile.getFullPathName() << "'.\n";
        return 1;
    }

    out << "Rendered " << inFile.getFileName() << " (" << channels << " ch, " << sampleRate << " Hz, "
        << totalLength << " samples) to " << outFile.getFullPathName() << "\n";
    return 0;
}
