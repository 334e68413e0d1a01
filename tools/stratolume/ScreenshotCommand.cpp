/*
 * Draws the plug-in's editor offscreen and writes it as a PNG. The options and the output target
 * are checked first, then a processor is given its weather and depths, run on silence until its
 * meters have settled, and shown in an editor that is rendered to an image. The language and the
 * inactive weather service are set before the processor and editor exist. Bad usage returns 2, a
 * target or picture that fails returns 1.
 */
#include "ScreenshotCommand.h"

#include "DepthOption.h"
#include "OutputTarget.h"
#include "ToolArguments.h"

#include "editor/EditorLayout.h"
#include "editor/EditorPicture.h"
#include "editor/PluginEditor.h"
#include "editor/panels/Audition.h"
#include "editor/text/L10n.h"
#include "processor/PluginProcessor.h"
#include "weather/ModEngine.h"
#include "weather/WeatherPresets.h"

namespace
{
    // Plays silence long enough for the weather crossfade to finish, so the
    // meters show what the weather does rather than the fade toward it.
    void settleProcessor (StratolumeAudioProcessor& processor)
    {
        // 16 seconds at 48000 Hz are 768000 samples, exactly 1500 blocks of 512. That is one
        // second more than the 15 second crossfade of a weather change, so a longer crossfade
        // needs a longer run here.
        constexpr double rate = 48000.0;
        constexpr int block = 512;
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int done = 0; done < (int) (16.0 * rate); done += block)
        {
            // processBlock works in place, so without clearing, the output of one block would be
            // the input of the next.
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
        processor.releaseResources();
    }
}

int ScreenshotCommand::run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    // --settings and --depths take no value; take them out before the
    // common parser.
    auto words = args;
    // --depths implies --settings, because the page of depths is opened on top of the settings
    // panel.
    const bool openDepths = words.contains ("--depths");
    const bool openSettings = openDepths || words.contains ("--settings");
    words.removeString ("--settings");
    words.removeString ("--depths");

    const auto parsed = ToolArguments::parseArgs (words, { "--weather", "--audition", "--lang", "--width", "--depth", "--tooltip" });
    if (parsed.error.isNotEmpty() || parsed.positional.size() != 1)
    {
        err << "stratolume screenshot: " << (parsed.error.isNotEmpty() ? parsed.error : juce::String ("give one output file"))
            << "\nUsage:\n"
            << kUsage;
        return 2;
    }

    // Gives an empty string for an option that is absent, so the callers below treat an empty
    // value as not given. --weather is tested with count instead, so an empty value there still
    // reaches weatherOption.
    const auto option = [&parsed] (const char* name) -> juce::String {
        const auto it = parsed.options.find (name);
        return it == parsed.options.end() ? juce::String() : it->second;
    };

    std::optional<WeatherState> weather;
    if (parsed.options.count ("--weather") > 0)
    {
        weather = ToolArguments::weatherOption (parsed, "screenshot", err);
        if (! weather)
            return 2;
    }

    // An item is 1 plus the preset's index in choices(), so the first preset is item 1. kLive
    // doubles as the mark for no match, which is why an unknown name is caught by comparing with
    // it after the loop.
    int auditionItem = Audition::kLive;
    if (const auto text = option ("--audition"); text.isNotEmpty())
    {
        for (size_t i = 0; i < Audition::choices().size(); ++i)
            if (text == Audition::choices()[i].preset)
                auditionItem = 1 + (int) i;
        if (auditionItem == Audition::kLive || weather)
        {
            err << "stratolume screenshot: --audition takes one of the presets (and no --weather), not '" << text << "'.\n";
            return 2;
        }
    }

    // 0 stands when --lang is absent and leaves the system language, 1 is English and 2 is
    // Japanese.
    int language = 0;
    if (const auto lang = option ("--lang"); lang.isNotEmpty())
    {
        if (lang != "en" && lang != "ja")
        {
            err << "stratolume screenshot: --lang takes en or ja, not '" << lang << "'.\n";
            return 2;
        }
        language = lang == "ja" ? 2 : 1;
    }

    double width = EditorLayout::kDesignWidth;
    if (! ToolArguments::numberOption (parsed, { "--width", EditorLayout::kMinWidth, EditorLayout::kMaxWidth, "pixels", true }, width,
                                       "screenshot", err))
        return 2;

    // -1 means no tooltip; otherwise this is the index into kMeterNames that showMeterTooltip
    // takes.
    int tooltipMeter = -1;
    if (const auto text = option ("--tooltip"); text.isNotEmpty())
    {
        for (size_t i = 0; i < Meters::kMeterNames.size(); ++i)
            if (text == Meters::kMeterNames[i])
                tooltipMeter = (int) i;
        if (tooltipMeter < 0)
        {
            err << "stratolume screenshot: --tooltip takes a meter (" << juce::StringArray (Meters::kMeterNames.data(), (int) Meters::kMeterNames.size()).joinIntoString (", ")
                << "), not '" << text << "'.\n";
            return 2;
        }
    }

    // Checked before the picture is made, and written only once it is whole.
    OutputTarget target (parsed.positional[0], false);
    if (target.problem().isNotEmpty())
    {
        err << "stratolume screenshot: " << target.problem() << ".\n";
        return 1;
    }

    // A picture shows a chosen weather: the shared service must neither read
    // the user's settings nor go to the network for it.
    WeatherService::keepDefaultInactive();

    L10n::setSetting (language);

    StratolumeAudioProcessor processor;
    if (weather)
    {
        // The weather is handed over as a frozen snapshot marked valid, stamped with the present
        // time. With neither --weather nor --audition nothing is applied, and the picture shows
        // the state before any weather.
        FreezeCore::Snapshot snapshot;
        snapshot.valid = true;
        snapshot.weather = *weather;
        snapshot.time = juce::Time::currentTimeMillis();
        processor.applyFrozen (snapshot);
    }
    else if (auditionItem != Audition::kLive)
    {
        // Chosen in the settings panel's audition menu.
        Audition::apply (processor, auditionItem, juce::Time::currentTimeMillis());
    }
    if (! DepthOption::apply (parsed, processor, "screenshot", err))
        return 2;
    // Runs after the weather and depths are in place, so that the meters have moved to their final
    // values when the editor reads them.
    settleProcessor (processor);

    juce::Image image;
    {
        // The editor refers to the processor, so it lives in an inner scope and is gone before the
        // processor is. Only the image leaves the scope.
        StratolumeAudioProcessorEditor editor (processor);
        // The height follows from the width at the design's proportions: twice kDesignWidth gives
        // twice kDesignHeight.
        editor.setSize ((int) width, juce::roundToInt (width * EditorLayout::kDesignHeight / EditorLayout::kDesignWidth));
        if (openSettings)
            editor.toggleSettings();
        if (openDepths)
            editor.openDepths();
        EditorPicture::settle (editor, 2.0f);
        if (tooltipMeter >= 0)
            EditorPicture::showMeterTooltip (editor, tooltipMeter);
        image = EditorPicture::render (editor);
    }

    // The PNG is encoded in memory first, so a failed encoding returns before anything is written
    // to the target.
    juce::MemoryOutputStream png;
    if (! image.isValid() || ! juce::PNGImageFormat().writeImageToStream (image, png))
    {
        err << "stratolume screenshot: the picture could not be made.\n";
        return 1;
    }
    if (! target.writeWhole (png.getData(), png.getDataSize()))
    {
        err << "stratolume screenshot: " << target.problem() << ".\n";
        return 1;
    }

    out << "Wrote " << image.getWidth() << " x " << image.getHeight() << " editor picture to " << target.name() << "\n";
    return 0;
}
