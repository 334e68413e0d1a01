#pragma once

#include "editor/panels/AuditionControl.h"
#include "editor/panels/SettingsFeedback.h"
#include "editor/widgets/LumWidgets.h"
#include "service/WeatherService.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class StratolumeAudioProcessor;

// The editor's settings page: influence and mix, the weather freeze, the
// location (city, automatic, refresh) and the display language. It passes
// every action straight to the processor, the shared service or L10n and
// keeps no setting of its own.
class SettingsPanel : public juce::Component
{
public:
    explicit SettingsPanel (StratolumeAudioProcessor& processor);
    ~SettingsPanel() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    // Escape closes the panel, from any of its controls.
    bool keyPressed (const juce::KeyPress&) override;

    // Shows, under the city field, the outcome of the last Set, picked
    // city, Auto (IP) or Refresh, and announces each new outcome to screen
    // readers. Called by every editor refresh.
    void updateFeedback (const WeatherService::Info& info);

    // Keeps the freeze switch and its hint in step with the processor:
    // called by every editor refresh.
    void showFreezeState (bool frozen, bool enabled, bool hasRealWeather);

    // Re-applies every text, every font and the city field's indent.
    void applyLanguage();

    // The freeze switch, its hint and the audition menu as the processor's
    // freeze is.
    void showFreezeState();

    // Pops up the menu of offered cities once per published set, and only in
    // the panel whose Set (or Return) started the search in the last 30 s.
    void showChoicesIfNeeded (const WeatherService::Info& info);

    // Whether a menu for this set of choices would pop up now: the pure
    // rule behind showChoicesIfNeeded.
    static bool shouldPopUpChoices (const WeatherService::Info& info, int lastChoiceGeneration,
                                    juce::uint32 choiceDeadline, juce::uint32 now);

    // The answer of a choice menu: an id above 0 picks that candidate, 0
    // (dismissed) drops the choices. Ignored once the panel has gone.
    static std::function<void (int)> choiceAnswerHandler (juce::Component::SafePointer<SettingsPanel> panel);

    struct SliderRow
    {
        juce::Label label;
        Lum::Slider slider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    std::function<void()> onClose;
    // The Depths button: the editor opens the depths page.
    std::function<void()> onOpenDepths;

    int getCityTopIndent() const noexcept { return cityTopIndent; }
    int getLastChoiceGeneration() const noexcept { return lastChoiceGeneration; }
    juce::uint32 getChoiceDeadline() const noexcept { return choiceDeadline; }

    // Children, public so the editor can write the ones it keeps in step
    // (freezeSwitch, placeLabel, cityEditor) and tests can reach them all.
    SliderRow influenceRow, mixRow;
    juce::Label locationLabel, placeLabel, languageLabel, freezeLabel, freezeHint;
    Lum::Switch freezeSwitch;
    AuditionControl auditionControl;
    juce::TextEditor cityEditor;
    Lum::PushButton setButton, autoButton, refreshButton, depthsButton;
    juce::Label feedbackLabel; // the outcome of Set, Auto (IP) and Refresh
    Lum::Segmented languageControl;
    Lum::IconButton closeButton { Lum::IconButton::close };

private:
    void initRow (SliderRow& row, const char* parameterId, const juce::String& suffix);
    void applyCity();
    void applyCityIndent();
    void freezeClicked();
    void auditionChosen (int item);
    void languageChosen (int index);
    void applyFreezeHint();
    WeatherService& service();

    SettingsFeedback::Pending pending;
    bool freezeRefused = false;

    int cityTopIndent = -1;
    int lastChoiceGeneration = 0;
    juce::uint32 choiceDeadline = 0;
    StratolumeAudioProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
