#include "editor/EditorPicture.h"

#include "editor/PluginEditor.h"

namespace EditorPicture
{
    void settle (StratolumeAudioProcessorEditor& editor, float seconds, bool catchStrike)
    {
        auto& panel = editor.getWeatherPanel();
        const float step = 0.05f;
        // The editor's clock runs with the steps, not with the time a
        // picture takes to draw, so every picture is the same.
        double clockMs = juce::Time::getMillisecondCounterHiRes();
        const auto tick = [&] {
            clockMs += 1000.0 * step;
            editor.refreshAt (clockMs);
            panel.advance (step);
        };

        for (float t = 0.0f; t < seconds; t += step)
            tick();

        if (! catchStrike)
            return;

        // A bolt stays 0.3 s; catch it a little after the strike, when the
        // flash has faded enough to see the scene.
        for (float t = 0.0f; t < 15.0f && panel.getLevels()[WeatherScene::thunder] > 0.5f; t += step)
        {
            if (panel.getSinceStrike() >= 0.08f && panel.getSinceStrike() < 0.15f)
                break;
            tick();
        }
    }

    bool showMeterTooltip (StratolumeAudioProcessorEditor& editor, int index)
    {
        if (index < 0 || index >= 10)
            return false;
        auto& panel = editor.getWeatherPanel();
        const auto centre = WeatherPanel::meterArea (index, (float) panel.getWidth(), (float) panel.getHeight()).getCentre().roundToInt();
        auto* tip = dynamic_cast<juce::TooltipClient*> (panel.getComponentAt (centre));
        if (tip == nullptr || tip->getTooltip().isEmpty())
            return false;
        // Where the pointer would rest: over the meter's track.
        editor.getTooltipWindow().displayTip (panel.localPointToGlobal (centre.translated (0, -10)), tip->getTooltip());
        return true;
    }

    juce::Image render (StratolumeAudioProcessorEditor& editor)
    {
        return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        // Encoding goes to memory first, so a failure there leaves an existing file untouched.
        juce::MemoryOutputStream bytes;
        juce::PNGImageFormat png;
        if (! image.isValid() || ! png.writeImageToStream (image, bytes))
            return false;
        return file.replaceWithData (bytes.getData(), bytes.getDataSize());
    }
}
