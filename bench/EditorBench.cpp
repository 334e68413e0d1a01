// What the editor costs to look at. WeatherPanelPaint: one animation frame of
// the weather panel (tick plus paint) in the software renderer, in the busiest
// weather, at the default window width (600) and the largest (1200), once the
// still layers are composed. WeatherPanelNewText: the two frames after a text
// changed (the status line's age, once a minute): one painted layer by layer,
// one composing the still layers again. EditorFrame: the whole window drawn
// once. EditorPoll: one poll of the editor and one tick of its weather panel
// under a still sky, where nothing changes (what an open editor does ten
// times a second when nothing moves).
//
// EditorIdle: the CPU share of the process while one editor stays open, after
// 3 s of settling, for 10 s (STRATOLUME_IDLE_SECONDS sets another length), in
// the busiest weather; with a display (run under xvfb-run) the window is on
// screen and animates, without one only the timers and the poll run.
// IdleFloor: the same share for a window that only fills the panel's area with
// one colour at the sky's frame rate, and for one that is never repainted (the
// framework's own timers for an open window). editorIdle with settings:1 has
// the settings panel open over the sky. One idle variant per process.
//
// The idle share is only steady with the process and the X server on one CPU
// (taskset -c N xvfb-run -a ...), as scripts/bench-targets.sh and
// scripts/compare-idle.sh run it. Left to the scheduler on this (virtual)
// machine, the same row moved between about 2.9 and 5.1 % from run to run and
// in steps of a few seconds within one run, with the same number of context
// switches: the cost of each wake-up passed between the program, its timer
// thread and the X server on other CPUs is what moves. On one CPU the plain
// window at 1200 px gave 2.12-2.17 % over four runs on four CPUs (2.9-5.1
// free); so pinned shares are lower than free ones, and only shares measured
// alike compare.

#include "editor/EditorLayout.h"
#include "editor/EditorPicture.h"
#include "editor/PluginEditor.h"
#include "editor/panels/WeatherPanel.h"
#include "processor/PluginProcessor.h"
#include "support/XErrorsLikeAHost.h"
#include "weather/WeatherPresets.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

namespace
{
    void showWorstWeather (WeatherPanel& panel)
    {
        panel.weather = *WeatherPresets::find ("worst");
        panel.dataState = 2;
        panel.dataArrived = true;
        panel.meters.fill (0.7f);
        // Into the steady state: veil gone, particles spread, strikes running.
        for (int i = 0; i < 100; ++i)
            panel.advance (0.033f);
    }

    // One animation frame of the panel: its tick, then its paint.
    void drawPanelFrame (WeatherPanel& panel, juce::Image& image, float scale)
    {
        panel.advance (0.033f);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        panel.paintEntireComponent (g, false);
    }

    // The measured frames, kept apart from the warm-up ones and never
    // inlined, so that a profiler can count them alone (valgrind
    // --tool=callgrind --collect-atstart=no --toggle-collect='*measured*').
    [[gnu::noinline]] void measuredPanelFrame (WeatherPanel& panel, juce::Image& image, float scale)
    {
        drawPanelFrame (panel, image, scale);
    }

    void panelFrames (benchmark::State& state, bool newText)
    {
        const int windowWidth = (int) state.range (0);
        const float scale = EditorLayout::scaleFor (windowWidth);
        const auto area = EditorLayout::panelArea();

        // On the editor's own opaque background, as in the window.
        StratolumeAudioProcessorEditor::Content content;
        content.setOpaque (true);
        content.setSize (EditorLayout::kDesignWidth, EditorLayout::kDesignHeight);
        WeatherPanel panel;
        content.addAndMakeVisible (panel);
        panel.setBounds (area);
        panel.placeName = "Fuchu";
        panel.statusText = "LIVE   updated 3 min ago";
        showWorstWeather (panel);

        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) area.getWidth() * scale),
                           juce::roundToInt ((float) area.getHeight() * scale), true, juce::SoftwareImageType());
        // The first frames of a weather compose what stays still; the
        // measured ones are those of the steady state.
        drawPanelFrame (panel, image, scale);
        drawPanelFrame (panel, image, scale);

        int minutes = 3;
        for (auto _ : state)
        {
            if (newText)
            {
                panel.statusText = "LIVE   updated " + juce::String (++minutes) + " min ago";
                measuredPanelFrame (panel, image, scale);
            }
            measuredPanelFrame (panel, image, scale);
            benchmark::DoNotOptimize (image.getPixelData());
        }
        state.SetLabel ((juce::String (windowWidth) + " px wide window, worst weather").toStdString());
    }

    void weatherPanelPaint (benchmark::State& state) { panelFrames (state, false); }
    void weatherPanelNewText (benchmark::State& state) { panelFrames (state, true); }

    [[gnu::noinline]] void measuredEditorFrame (StratolumeAudioProcessorEditor& editor, juce::Image& image)
    {
        editor.getWeatherPanel().advance (0.033f);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);
    }

    void editorFrame (benchmark::State& state)
    {
        const int windowWidth = (int) state.range (0);
        StratolumeAudioProcessor processor;
        FreezeCore::Snapshot snapshot;
        snapshot.valid = true;
        snapshot.weather = *WeatherPresets::find ("worst");
        processor.applyFrozen (snapshot);

        StratolumeAudioProcessorEditor editor (processor);
        editor.setSize (windowWidth, juce::roundToInt (windowWidth * 364.0 / 600.0));
        EditorPicture::settle (editor, 3.0f, false);

        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        for (int i = 0; i < 2; ++i)
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, false);
        }
        for (auto _ : state)
        {
            measuredEditorFrame (editor, image);
            benchmark::DoNotOptimize (image.getPixelData());
        }
    }

    // The weather in which nothing in the sky moves: clear, calm, by day.
    WeatherState stillWeather()
    {
        WeatherState w;
        w.wind = 0.0f;
        w.gust = 0.0f;
        w.cloud = 0.0f;
        return w;
    }

    [[gnu::noinline]] void measuredEditorPoll (StratolumeAudioProcessorEditor& editor, double nowMs)
    {
        editor.refreshAt (nowMs);
        editor.getWeatherPanel().advance (0.1f);
    }

    void editorPoll (benchmark::State& state)
    {
        StratolumeAudioProcessor processor;
        FreezeCore::Snapshot snapshot;
        snapshot.valid = true;
        snapshot.weather = stillWeather();
        processor.applyFrozen (snapshot);

        StratolumeAudioProcessorEditor editor (processor);
        editor.setSize (600, juce::roundToInt (600 * 364.0 / 600.0));
        // Past the loading veil and the meters' rise: nothing changes now.
        EditorPicture::settle (editor, 20.0f, false);

        double nowMs = juce::Time::getMillisecondCounterHiRes() + 20000.0;
        for (auto _ : state)
        {
            nowMs += 100.0;
            measuredEditorPoll (editor, nowMs);
        }
    }

    double processCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
    }

    // The message loop cannot be started again once stopped: one idle
    // measurement per process (choose it with --benchmark_filter).
    bool firstIdleRun (benchmark::State& state)
    {
        static bool loopUsed = false;
        if (! loopUsed)
        {
            loopUsed = true;
            return true;
        }
        state.SkipWithError ("one idle measurement per run: choose it with --benchmark_filter");
        for (auto _ : state)
            state.SetIterationTime (1.0);
        return false;
    }

    bool displayPresent()
    {
        const char* display = std::getenv ("DISPLAY");
        return display != nullptr && *display != 0;
    }

    // How long the share is measured: 10 s, or STRATOLUME_IDLE_SECONDS. A
    // strike comes every 3 to 9 s and brightens the whole panel while it
    // flashes, so a window of 3 s held none or one.
    int measuredMilliseconds()
    {
        if (const char* seconds = std::getenv ("STRATOLUME_IDLE_SECONDS"); seconds != nullptr && *seconds != 0)
            return juce::jmax (100, juce::roundToInt (1000.0 * std::atof (seconds)));
        return 10000;
    }

    // The process's CPU share while a window stays open: the message loop as
    // a host runs it (blocking between events), stopped by a timer after 3 s
    // of settling (the loading veil fades and the meters rise within about
    // two) and the measured window after them.
    void measureOpenWindow (benchmark::State& state, juce::Component& window, bool onScreen)
    {
        if (onScreen)
        {
            behaveLikeAHostForXErrors();
            window.addToDesktop (0);
            window.setVisible (true);
        }
        double wallStart = 0.0, cpuStart = 0.0, cpu = 0.0, wall = 0.0;
        const int measuredMs = measuredMilliseconds();
        juce::Timer::callAfterDelay (3000, [&] {
            wallStart = juce::Time::getMillisecondCounterHiRes();
            cpuStart = processCpuSeconds();
            juce::Timer::callAfterDelay (measuredMs, [&] {
                cpu = processCpuSeconds() - cpuStart;
                wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;
                juce::MessageManager::getInstance()->stopDispatchLoop();
            });
        });
        juce::MessageManager::getInstance()->runDispatchLoop();

        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        state.SetIterationTime (wall);
    }

    juce::String whereShown (bool onScreen, int windowWidth)
    {
        return juce::String (onScreen ? "window on screen" : "no display (timers and poll only)") + ", "
               + juce::String (windowWidth) + " px";
    }

    void editorIdle (benchmark::State& state)
    {
        if (! firstIdleRun (state))
            return;

        const bool onScreen = displayPresent();
        const int windowWidth = (int) state.range (0);
        const bool still = state.range (1) != 0;
        const bool settingsOpen = state.range (2) != 0;

        StratolumeAudioProcessor processor;
        FreezeCore::Snapshot snapshot;
        snapshot.valid = true;
        snapshot.weather = still ? stillWeather() : *WeatherPresets::find ("worst");
        processor.applyFrozen (snapshot);

        for (auto _ : state)
        {
            StratolumeAudioProcessorEditor editor (processor);
            editor.setSize (windowWidth, juce::roundToInt (windowWidth * 364.0 / 600.0));
            if (settingsOpen)
                editor.toggleSettings();
            measureOpenWindow (state, editor, onScreen);
        }
        state.SetLabel ((whereShown (onScreen, windowWidth) + ", " + (still ? "still sky" : "worst weather")
                         + (settingsOpen ? ", settings open" : ""))
                            .toStdString());
    }

    // What the framework and the display cost before the editor draws
    // anything: a window of the editor's size whose weather panel's area is
    // filled with one colour every 33 ms, as the animated sky repaints it (or
    // never, for what an open window costs by itself). The editor's idle
    // share less the animated one's is what its own drawing costs.
    class FlatFrames : public juce::Component, private juce::Timer
    {
    public:
        FlatFrames (int windowWidth, bool animated)
        {
            setOpaque (true);
            setSize (windowWidth, juce::roundToInt (windowWidth * 364.0 / 600.0));
            const float scale = EditorLayout::scaleFor (windowWidth);
            area.setOpaque (true);
            area.setBounds (EditorLayout::panelArea().toFloat().transformedBy (juce::AffineTransform::scale (scale)).toNearestInt());
            addAndMakeVisible (area);
            if (animated)
                startTimer (33);
        }

    private:
        struct Area : juce::Component
        {
            void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2c3e50)); }
        };

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
        void timerCallback() override { area.repaint(); }

        Area area;
    };

    void idleFloor (benchmark::State& state)
    {
        if (! firstIdleRun (state))
            return;

        const bool onScreen = displayPresent();
        const int windowWidth = (int) state.range (0);
        const bool animated = state.range (1) != 0;
        for (auto _ : state)
        {
            FlatFrames window (windowWidth, animated);
            measureOpenWindow (state, window, onScreen);
        }
        state.SetLabel ((whereShown (onScreen, windowWidth) + (animated ? ", one colour 30 times a second" : ", never repainted"))
                            .toStdString());
    }
}

BENCHMARK (weatherPanelPaint)->Arg (600)->Arg (1200)->Unit (benchmark::kMillisecond);
BENCHMARK (weatherPanelNewText)->Arg (600)->Arg (1200)->Unit (benchmark::kMillisecond);
BENCHMARK (editorFrame)->Arg (600)->Arg (1200)->Unit (benchmark::kMillisecond);
BENCHMARK (editorPoll)->Unit (benchmark::kMicrosecond);
// Once per run: the message loop it stops cannot be started again; the
// first is the one run by a filter naming them all.
BENCHMARK (editorIdle)
    ->ArgNames ({ "width", "still", "settings" })
    ->Args ({ 600, 0, 0 })
    ->Args ({ 1200, 0, 0 })
    ->Args ({ 600, 1, 0 })
    ->Args ({ 1200, 0, 1 })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);
BENCHMARK (idleFloor)
    ->ArgNames ({ "width", "frames" })
    ->Args ({ 600, 1 })
    ->Args ({ 1200, 1 })
    ->Args ({ 600, 0 })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);
