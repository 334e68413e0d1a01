#pragma once

#include "editor/panels/SkyCompositor.h"
#include "editor/panels/SkyModel.h"
#include "editor/panels/WeatherPanelLayout.h"
#include "editor/panels/WeatherScene.h"
#include "weather/WeatherState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

// The editor's large area: an animated sky for the weather, the place and
// status lines, temperature, condition, readings and ten meters. The
// editor's poll writes the public members; the panel's own timer eases the
// picture toward them.
class WeatherPanel : public juce::Component,
                     private juce::Timer
{
public:
    WeatherPanel();
    ~WeatherPanel() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    // Re-reads the meters' localised tooltips and screen-reader titles.
    void applyLanguage();

    // One animation step of dt seconds (the timer passes the measured time,
    // limited to 1..100 ms). Repaints only while the panel is on screen, and
    // only when the picture changes: something in the sky moves, a level or
    // meter still eases, or a text or the weather behind it changed.
    void advance (float dt);

    // For an owner whose own poll writes the public members and then calls
    // watchForChanges: while nothing moves, the panel's timer stops instead
    // of watching ten times a second for what that poll brings.
    void setWatchedByOwner (bool watched) { watchedByOwner = watched; }

    // After the public members are written: a panel whose timer stopped
    // starts it again when what it shows changed, so the change shows from
    // the next frame.
    void watchForChanges();

    // Called after each tick of the panel's own timer, and when that timer
    // stops for a still sky: an owner that polls can ride on the ticks while
    // they run, rather than waking the process on a timer of its own.
    std::function<void()> onTick, onTicksStopped;
    bool isTicking() const { return isTimerRunning(); }

    // True while something in the picture changes with time alone (particles,
    // drifting clouds, twinkling stars, a flash or bolt, easing levels or
    // meters, the loading shimmer).
    bool isAnimating() const;

    // The place area: a click there opens the settings.
    static bool isInPlaceArea (int x, int y) { return WeatherPanelLayout::isInPlaceArea (x, y); }

    // The caption under meter index in the language in force: a whole word
    // in English, one or two characters in Japanese. Each meter's tooltip and
    // description give its full meaning.
    static juce::String meterCaption (int index);

    using TextItem = SkyText;

    // Every text of the current state, in drawing order (laid out again
    // only when what they show, the panel's size or the language changed).
    const std::vector<TextItem>& textItems() const;

    // The part of an item's box its text covers, measured with its font.
    static juce::Rectangle<float> inkBounds (const TextItem& item) { return item.inkBounds(); }

    // Everything but the texts. Without particles, the wind streaks, rain,
    // snow and the lightning bolt are left out (tests compare the two).
    void paintBackdrop (juce::Graphics&, bool withParticles = true) const;

    // Where each meter (track and caption) sits in the panel, and the box of
    // its caption.
    static juce::Rectangle<float> meterArea (int index, float panelWidth, float panelHeight)
    {
        return WeatherPanelLayout::meterArea (index, panelWidth, panelHeight);
    }
    static juce::Rectangle<float> captionArea (int index, float panelWidth, float panelHeight)
    {
        return WeatherPanelLayout::captionArea (index, panelWidth, panelHeight);
    }

    std::function<void()> onPlaceClick;
    WeatherState weather;
    int dataState = 0;
    bool dataArrived = false;
    juce::String placeName;
    juce::String statusText;
    std::array<float, 10> meters {};

    // Read-only views for tests and tools.
    const WeatherScene::Levels& getLevels() const noexcept { return sky.levels; }
    float getFlash() const noexcept { return sky.flash; }
    float getSinceStrike() const noexcept { return sky.sinceStrike; }
    const std::vector<juce::Point<float>>& getBolt() const noexcept { return sky.bolt; }
    // How often the still layers were composed into images.
    int getStillPictureCompositions() const noexcept { return compositor.getCompositions(); }

private:
    void timerCallback() override;
    // Visible in a window that is not minimised (see advance).
    bool isOnScreen();

    // What the texts show, compared between ticks to repaint on a change.
    struct Shown
    {
        WeatherState weather;
        int dataState = 0;
        juce::String placeName, statusText;
        std::array<float, 10> meters {};
        bool operator== (const Shown&) const;
    };

    // An invisible cell over each meter: its tooltip and its screen-reader
    // description name what the meter means.
    class MeterCell : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        MeterCell (WeatherPanel& owner, int index);
        const int index;

    private:
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
        WeatherPanel& panel;
    };

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // What the texts were last laid out from.
    struct TextsKey
    {
        WeatherState weather;
        int dataState = 0;
        juce::String placeName, statusText;
        int width = -1, height = -1, language = -1;
        bool readings = false;
        bool operator== (const TextsKey&) const;
    };
    std::vector<TextItem> layOutTexts() const;

    SkyModel sky;
    double lastTickMs = 0.0;
    std::vector<std::unique_ptr<MeterCell>> meterCells;
    SkyCompositor compositor;
    // The device's pixels per panel pixel in the last paint.
    float lastScale = 1.0f;
    Shown lastShown;
    mutable TextsKey textsKey;
    mutable std::vector<TextItem> laidOutTexts;
    bool wasAnimating = true, wasMovingEveryTick = true;
    bool watchedByOwner = false;
    float minimisedCheckedAt = -1.0e9f;
    bool windowMinimised = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WeatherPanel)
};
