#pragma once

#include "editor/panels/DepthMarks.h"
#include "editor/panels/DepthsPanel.h"
#include "editor/panels/MeterSource.h"
#include "editor/panels/SettingsPanel.h"
#include "editor/panels/WeatherPanel.h"
#include "editor/widgets/HoverTooltips.h"
#include "editor/widgets/LumLookAndFeel.h"
#include "editor/widgets/LumWidgets.h"
#include "editor/widgets/ReadingOrderTraverser.h"

#include <juce_audio_processors/juce_audio_processors.h>

class StratolumeAudioProcessor;

// The plug-in's window. It computes nothing itself: ten times a second it
// polls the processor and the shared weather service, composes the place and
// status texts and hands them to its panels. Several may be open at once.
class StratolumeAudioProcessorEditor : public juce::AudioProcessorEditor,
                                       private juce::Timer
{
public:
    explicit StratolumeAudioProcessorEditor (StratolumeAudioProcessor&);
    ~StratolumeAudioProcessorEditor() override;

    void resized() override;
    // Escape closes the settings panel wherever the focus is.
    bool keyPressed (const juce::KeyPress&) override;
    // Tab goes through the controls as they are read (Lum::ReadingOrderTraverser).
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    // The poll: language, weather, data state, meters, texts, freeze switch,
    // place label and the city-choice menu.
    void refresh();
    // The same at a given time on a clock that never goes back (milliseconds,
    // as juce::Time::getMillisecondCounterHiRes): tests and pictures step it.
    void refreshAt (double nowMs);

    // Re-applies every localised text and the layout that depends on text widths.
    void applyLanguage();

    void toggleSettings();
    void openSettingsAtCity();
    // Hides the settings panel; when the keyboard focus was inside it, the
    // focus goes back to the settings button, from which it was opened.
    void closeSettings();

    // The depths page takes the settings panel's place; closing it returns
    // to the settings, the focus to their Depths button. closeSettings
    // closes either.
    void openDepths();
    void closeDepths();

    // The design-size area laid out inside the window and scaled to fit.
    class Content : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

    // The product name; clicks pass through to what lies below.
    class Caption : public juce::Component
    {
    public:
        Caption() { setTitle ("Stratolume"); }
        bool hitTest (int, int) override { return false; }
        void paint (juce::Graphics&) override;
        static juce::Font textFont();

    private:
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    };

    // Children, public for the tests and the screenshot tool.
    WeatherPanel& getWeatherPanel() noexcept { return weatherPanel; }
    SettingsPanel& getSettingsPanel() noexcept { return settingsPanel; }
    DepthsPanel& getDepthsPanel() noexcept { return depthsPanel; }
    DepthMarks& getDepthMarks() noexcept { return depthMarks; }
    Lum::IconButton& getSettingsButton() noexcept { return settingsButton; }
    Content& getContent() noexcept { return content; }
    Caption& getCaption() noexcept { return caption; }
    Lum::LinkText& getFooterLink() noexcept { return footerLink; }
    juce::TooltipWindow& getTooltipWindow() { return tooltips.window(); }
    const HoverTooltips& getTooltips() const noexcept { return tooltips; }

    static constexpr const char* kFooterText = "by Stratolume Audio - stratolume.audio";
    static constexpr const char* kFooterUrl = "https://stratolume.audio";

private:
    void timerCallback() override;
    void layoutFooter();

    StratolumeAudioProcessor& processorRef;
    Lum::LookAndFeel lookAndFeel;
    Content content;
    WeatherPanel weatherPanel;
    DepthMarks depthMarks;
    Lum::IconButton settingsButton { Lum::IconButton::none };
    Caption caption;
    Lum::LinkText footerLink { kFooterText, kFooterUrl };
    SettingsPanel settingsPanel;
    DepthsPanel depthsPanel;
    MeterSource meterSource;
    // In the scaled content, so tips are drawn with the editor's
    // look-and-feel at the window's scale.
    HoverTooltips tooltips { content, 500 };
    int appliedGeneration = -1;
    // The poll's period, and the watch's while the panel's ticks bring it.
    static constexpr int kPollMs = 100, kWatchMs = 1000;
    double lastPollMs = 0.0;
    // The service's stored language last applied to the texts (see refresh).
    int appliedServiceLanguage = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StratolumeAudioProcessorEditor)
};
