/*
 * Draws the editor's texts offscreen and measures their contrast, height, fit and distance from
 * each other. Weather panel texts are judged by pixel: paintBackdrop gives one picture, the
 * letters give a second of the same size, and the two are read at the same coordinates. Texts in
 * the other panels and the footer are judged by box, against the commonest colour inside it in a
 * picture of the whole editor. The language is shared state, so each test holds a LanguageGuard
 * and sets the language before the texts are fetched. Several tests also print their lowest
 * values, which shows how much room is left.
 */
#include "editor/EditorLayout.h"
#include "editor/EditorPicture.h"
#include "editor/panels/Audition.h"
#include "editor/panels/AuditionControl.h"
#include "editor/panels/DepthMarks.h"
#include "editor/panels/DepthsLayout.h"
#include "editor/panels/SettingsLayout.h"
#include "editor/panels/WeatherPanel.h"
#include "editor/widgets/Gui.h"
#include "editor/widgets/LumLookAndFeel.h"
#include "editor/widgets/LumWidgets.h"
#include "support/EditorTestKit.h"
#include "support/Pictures.h"
#include "weather/WeatherPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <iostream>
#include <map>

// The editor as a reader sees it, measured on offscreen pictures drawn by the
// software renderer: every text against what is really behind its letters,
// over every preset's sky and many animation frames, at the smallest, the
// default and the largest window, in both languages.

using EditorTestKit::LanguageGuard;
using EditorTestKit::Rig;
using Pictures::contrast;

namespace
{
    // Window widths in pixels. EditorLayout::scaleFor turns each into the scale of a picture, and
    // tests that open a real editor take the height as width * 364 / 600, which gives 243, 364 and
    // 728 px.
    constexpr int kWidths[] { 400, 600, 1200 };

    // What the panel is given for one run. The name only goes into messages and tables; dataState
    // is handed to the panel as it is, with 2 for the presets, 1 for the fixed fallback and 0 for
    // loading.
    struct Scene
    {
        juce::String name;
        WeatherState weather;
        int dataState;
    };

    // The presets come from WeatherPresets::all(), so a new preset is measured without a change
    // here. The last two scenes use a default WeatherState, since it is their dataState that sets
    // them apart.
    std::vector<Scene> everyScene()
    {
        std::vector<Scene> scenes;
        for (const auto& p : WeatherPresets::all())
            scenes.push_back ({ p.name, p.weather, 2 });
        scenes.push_back ({ "offline-fixed", WeatherState {}, 1 });
        scenes.push_back ({ "loading", WeatherState {}, 0 });
        return scenes;
    }

    // The longest and the shortest status lines the user meets.
    juce::StringArray statusesToShow()
    {
        // Callers pick by position: 0 is the long line, 1 the short one. The texts are translated
        // at the moment of the call, so the language must be set first.
        return { L10n::tr (Str::OfflineFixed) + "   " + L10n::format (Str::CityNotFound, "Sapporo"), L10n::tr (Str::Frozen) };
    }

    // Reads the language setting at the time of the call, so it too must follow setSetting.
    // Setting 2 gives the Japanese name, any other value the Latin one.
    juce::String placeToShow() { return L10n::setting.load() == 2 ? juce::String::fromUTF8 ("札幌市") : juce::String ("Sapporo"); }

    // A weather panel on the editor's background, as in the window.
    struct PanelRig
    {
        // The components keep their design size at every window width. The scale enters only
        // through the Graphics transform when a picture is drawn, so one layout serves all widths.
        PanelRig()
        {
            content.setOpaque (true);
            content.setSize (EditorLayout::kDesignWidth, EditorLayout::kDesignHeight);
            content.addAndMakeVisible (panel);
            panel.setBounds (EditorLayout::panelArea());
        }

        // Writes straight into the panel's fields and does not advance its animation; callers do
        // that afterwards. The status and place texts are stored in the current language, so a
        // later change of language needs another call. It replaces the whole weather state, so
        // single readings must be changed after it.
        void show (const Scene& s)
        {
            panel.weather = s.weather;
            panel.dataState = s.dataState;
            panel.dataArrived = true;
            // Spreads the meters over 0.0 to 1.0 with the same values in every run: the first four
            // get 0.0, 0.4, 0.8 and 0.1, since 37 % 11 is 4, 74 % 11 is 8 and 111 % 11 is 1.
            for (size_t i = 0; i < panel.meters.size(); ++i)
                panel.meters[i] = (float) ((i * 37) % 11) / 10.0f;
            panel.placeName = placeToShow();
            panel.statusText = statusesToShow()[0];
        }

        // Declared before the panel, so it is destroyed after it: the panel then leaves a parent
        // that still exists.
        StratolumeAudioProcessorEditor::Content content;
        WeatherPanel panel;
    };

    // The backdrop and the ink pictures both get their size here, and that is what lets a pixel of
    // one be compared with the same x and y of the other. The picture starts cleared, and the
    // software image type keeps the drawing independent of the platform's own renderer.
    juce::Image newImage (const WeatherPanel& panel, float scale, juce::Image::PixelFormat format)
    {
        return juce::Image (format, juce::roundToInt ((float) panel.getWidth() * scale),
                            juce::roundToInt ((float) panel.getHeight() * scale), true, juce::SoftwareImageType());
    }

    // Paints the panel's background without its texts, as it stands at this moment of the
    // animation. Two calls without an advance between them show the same moment, which the test of
    // the precipitation uses to compare a picture with particles and one without.
    juce::Image backdropOf (const WeatherPanel& panel, float scale, bool withParticles = true)
    {
        auto image = newImage (panel, scale, juce::Image::RGB);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        panel.paintBackdrop (g, withParticles);
        return image;
    }

    // Where the letters of one text fall: coverage of each pixel.
    juce::Image inkOf (const WeatherPanel& panel, const WeatherPanel::TextItem& item, float scale)
    {
        // A single channel picture holds nothing but alpha, so white letters on the cleared
        // picture leave their coverage behind, 0 to 255, whatever colour the item has on screen.
        auto image = newImage (panel, scale, juce::Image::SingleChannel);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colours::white);
        g.setFont (item.font);
        // The last argument lets a text that is too wide end in an ellipsis. Its ink then stays
        // inside the area, so a cut text does not show up as an overlap; its width has to be
        // checked separately.
        g.drawText (item.text, item.area, item.justification, true);
        return image;
    }

    // Half coverage or more counts as letter. The fainter pixels at the edge of a glyph are a
    // blend of text and background, and counting them would make the letters wider than they read.
    bool isLetter (const juce::Image& ink, int x, int y) { return ink.getPixelAt (x, y).getAlpha() >= 128; }

    // The lowest contrast of a text against the backdrop behind its letters.
    double lowestContrast (const juce::Image& backdrop, const juce::Image& ink, juce::Colour colour)
    {
        // Stays at 1e9 when no pixel reaches half coverage, as with an empty text, so such a text
        // meets any minimum and leaves the table as it was.
        double lowest = 1e9;
        // Direct access to the ink's bytes, because every pixel of it is visited for each text of
        // each frame. The backdrop is looked up only where a letter is found.
        const juce::Image::BitmapData inkData (ink, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < ink.getHeight(); ++y)
            for (int x = 0; x < ink.getWidth(); ++x)
                if (*inkData.getPixelPointer (x, y) >= 128)
                    lowest = juce::jmin (lowest, contrast (colour, backdrop.getPixelAt (x, y)));
        // One bad pixel decides the result: a bright streak of cloud behind a single letter counts
        // even if the rest of the text stands on a dark sky.
        return lowest;
    }

    // A table entry comes into being on first use with a ratio of 1e9, so the first real
    // measurement replaces it. The text beside it tells where that lowest value was found.
    struct Lowest
    {
        double ratio = 1e9;
        juce::String where;
    };

    // The map is sorted by role, so the lines come in the same order in every run. It is printed
    // after a passing test as well, to show how close each text is to its limit.
    void printTable (const char* title, const std::map<juce::String, Lowest>& table)
    {
        std::cout << title << "\n";
        for (const auto& [role, lowest] : table)
            std::cout << "  " << std::left << std::setw (22) << role.toStdString() << std::fixed << std::setprecision (2)
                      << lowest.ratio << "  (" << lowest.where.toStdString() << ")\n";
    }
}

// Every text of the weather panel keeps 4.5:1 (3:1 for the large
// temperature) against the sky behind its letters: every preset, the fixed
// fallback and the loading veil, 3 widths, 2 languages, the longest and the
// shortest status line, frames spread over 72 s of animation plus frames
// caught right after lightning strikes.
TEST (Readability, WeatherPanelTextsKeepTheirContrastOverEverySkyAndFrame)
{
    LanguageGuard guard;
    std::map<juce::String, Lowest> table;

    for (int language : { 1, 2 })
    {
        // Must come before rig.show, which stores translated texts in the panel.
        L10n::setSetting (language);
        for (const auto& scene : everyScene())
        {
            for (int width : kWidths)
            {
                const float scale = EditorLayout::scaleFor (width);
                // A new panel for each width, so that no animation state is carried from one run
                // to the next.
                PanelRig rig;
                rig.show (scene);
                rig.panel.advance (0.05f);

                int strikesCaught = 0;
                // 721 steps of 0.1 s cover the 72 s. Drawing each of them would be slow, so the
                // panel is advanced on every step but pictured only on some.
                for (int step = 0; step <= 720; ++step)
                {
                    // True at steps 0, 45, 90 and so on up to 720, which makes 17 frames, 4.5 s
                    // apart.
                    const bool spread = step % 45 == 0;
                    // Strike frames come on top of the spread ones, three at the most, so a stormy
                    // scene costs no more than 20 pictures per width. A strike that falls on a
                    // spread frame is counted here too.
                    const bool strike = rig.panel.getSinceStrike() < 0.1f && strikesCaught < 3;
                    if (spread || strike)
                    {
                        strikesCaught += strike ? 1 : 0;
                        // Changes between the two status lines with each stretch of 45 steps: step
                        // 0 shows the long one, step 45 the short one, step 90 the long one again.
                        // A strike frame at step 100 falls in the third stretch and shows the long
                        // one.
                        rig.panel.statusText = statusesToShow()[(step / 45) % 2];
                        // One backdrop serves all texts of the frame, so they are measured against
                        // the same moment.
                        const auto backdrop = backdropOf (rig.panel, scale);
                        for (const auto& item : rig.panel.textItems())
                        {
                            if (item.text.isEmpty())
                                continue;
                            const auto ratio = lowestContrast (backdrop, inkOf (rig.panel, item, scale), item.colour);
                            // Keeps the lowest value of a role over all languages, scenes, widths
                            // and frames together.
                            auto& lowest = table[item.role];
                            if (ratio < lowest.ratio)
                                lowest = { ratio, scene.name + ", " + juce::String (width) + " px, "
                                                      + (language == 2 ? "ja" : "en") + ", t=" + juce::String (step / 10.0, 1) + " s" };
                            // The limit comes from the item itself, as it differs between the
                            // temperature and the other texts. A failed EXPECT lets the loops go
                            // on, so one run reports every place that falls short.
                            EXPECT_GE (ratio, item.minimumContrast)
                                << item.role << " '" << item.text << "' over " << scene.name << " at " << width
                                << " px, language " << language << ", step " << step;
                        }
                    }
                    // Comes after the measuring, so step 0 shows the panel as the single advance
                    // before the loop left it.
                    rig.panel.advance (0.1f);
                }
            }
        }
    }
    printTable ("Lowest contrast per text of the weather panel:", table);
}

// The colour that fills most of a box: what a text in it is read against.
static juce::Colour dominant (const juce::Image& image, juce::Rectangle<int> box)
{
    // Counts exact colours. A flat fill gathers in one entry, while the soft edges of the letters
    // are scattered over many small ones, so the fill wins as long as it covers more pixels than
    // the solid part of the letters.
    std::map<juce::uint32, int> counts;
    // Cuts the box to the picture, so pixels outside it are not counted as a colour of their own.
    box = box.getIntersection (image.getBounds());
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];
    // These start values are what an empty box ends with: the colour 0, transparent black. With
    // equal counts the lower ARGB value wins, since the map is walked in rising order and only a
    // higher count replaces the best.
    juce::uint32 best = 0;
    int most = -1;
    for (const auto& [argb, n] : counts)
        if (n > most)
            best = argb, most = n;
    return juce::Colour (best);
}

// The settings panel and the footer: each text against the colour that
// fills its box (the panel is opaque, so no sky reaches them). The panel
// shows exactly the same pixels over two very different skies.
TEST (Readability, SettingsPanelAndFooterTextsKeepTheirContrastAndHideTheSky)
{
    LanguageGuard guard;
    std::map<juce::String, Lowest> table;

    for (int language : { 1, 2 })
    {
        for (int width : kWidths)
        {
            // Held outside the loop over the skies because the two pictures are compared with each
            // other after both editors are gone.
            juce::Image pictures[2];
            for (int sky = 0; sky < 2; ++sky)
            {
                Rig rig;
                // Set before the editor is opened, so the editor is built in this language.
                L10n::setSetting (language);
                auto editor = rig.openEditor();
                editor->setSize (width, juce::roundToInt (width * 364.0 / 600.0));
                editor->getWeatherPanel().weather = *WeatherPresets::find (sky == 0 ? "calm" : "thunderstorm");
                editor->getWeatherPanel().dataState = 2;
                editor->getWeatherPanel().dataArrived = true;
                editor->toggleSettings();
                auto& panel = editor->getSettingsPanel();
                // Fills the labels that would otherwise have nothing to measure.
                // dontSendNotification changes the text without calling the label's listeners.
                panel.feedbackLabel.setText (L10n::format (Str::CityNotFound, "Sapporo"), juce::dontSendNotification);
                panel.placeLabel.setText (placeToShow(), juce::dontSendNotification);
                EditorPicture::settle (*editor, 1.0f, false);
                // Written a second time after settling, so the picture shows the long message
                // whatever the settling did to the label.
                panel.feedbackLabel.setText (L10n::format (Str::CityNotFound, "Sapporo"), juce::dontSendNotification);
                pictures[sky] = EditorPicture::render (*editor);

                // Text boxes are given in the coordinates of their own component, but the picture
                // is read in those of the editor. The conversion includes the scale of the window,
                // and rounding outwards keeps the whole text in the box.
                const auto boxOf = [&] (juce::Component& c, juce::Rectangle<int> local) {
                    return editor->getLocalArea (&c, local).getSmallestIntegerContainer();
                };

                // Holds a reference to the component, so a list of these must not outlive the
                // editor. The colour is the one the text is expected to have; only the background
                // is measured from the picture.
                struct Text
                {
                    const char* role;
                    juce::Component& c;
                    juce::Rectangle<int> box;
                    juce::Colour colour;
                };
                // The title, the version and the city hint have no component of their own here, so
                // their boxes come from SettingsLayout. The settings button is taken in by 3 px so
                // that its border does not count as background.
                std::vector<Text> texts {
                    { "panel title", panel, SettingsLayout::compute (panel.getWidth(), panel.getHeight()).title, Gui::textMain },
                    { "version", panel, SettingsLayout::versionArea (panel.getWidth(), panel.getHeight()), Gui::textDim },
                    { "city hint", panel, SettingsLayout::hintArea (panel.cityEditor.getBounds(), 1), Gui::textDim },
                    { "footer caption", editor->getCaption(), editor->getCaption().getLocalBounds(), Gui::textDim },
                    { "footer link", editor->getFooterLink(), editor->getFooterLink().getLocalBounds(), Gui::textDim },
                    { "settings button", editor->getSettingsButton(), editor->getSettingsButton().getLocalBounds().reduced (3), Gui::textMain },
                };
                // Labels, buttons and sliders are asked for their text colour, so a colour changed
                // there is measured without a change in this test.
                for (auto* label : { &panel.influenceRow.label, &panel.mixRow.label, &panel.freezeLabel, &panel.freezeHint,
                                     &panel.locationLabel, &panel.placeLabel, &panel.languageLabel, &panel.feedbackLabel })
                    texts.push_back ({ "label", *label, label->getLocalBounds(), label->findColour (juce::Label::textColourId) });
                for (auto* button : { &panel.setButton, &panel.autoButton, &panel.refreshButton, &panel.depthsButton })
                    texts.push_back ({ "button", *button, button->getLocalBounds().reduced (3),
                                       button->findColour (juce::TextButton::textColourOffId) });
                // Only the right end of the slider, 64 px wide, is used, so the value is judged
                // against what lies behind it and not against the track.
                for (auto* slider : { &panel.influenceRow.slider, &panel.mixRow.slider })
                    texts.push_back ({ "slider value", *slider, slider->getLocalBounds().removeFromRight (64).reduced (0, 4),
                                       slider->findColour (juce::Slider::textBoxTextColourId) });
                auto& languages = panel.languageControl;
                // The jmax avoids a division by zero if the control has no items. With a width of
                // 180 and three items each segment is 60 wide, and the box of the second starts at
                // 64 and is 52 wide.
                const int segment = languages.getWidth() / juce::jmax (1, languages.items.size());
                // The selected segment is checked with another text colour than the rest.
                for (int i = 0; i < languages.items.size(); ++i)
                    texts.push_back ({ "language segment", languages, { i * segment + 4, 4, segment - 8, languages.getHeight() - 8 }, i == languages.selected ? Gui::ink : Gui::textDim });

                for (const auto& t : texts)
                {
                    const auto box = boxOf (t.c, t.box);
                    // Takes the commonest colour in the box as the background, so the letters
                    // themselves may be in the picture and need not be masked out.
                    const double ratio = contrast (t.colour, dominant (pictures[sky], box));
                    auto& lowest = table[t.role];
                    if (ratio < lowest.ratio)
                        lowest = { ratio, juce::String (width) + " px, " + (language == 2 ? "ja" : "en") };
                    EXPECT_GE (ratio, 4.5) << t.role << " at " << width << " px, language " << language;
                }
            }

            // Nothing of the sky shows through the open panel.
            Rig rig;
            // The editors of the two pictures no longer exist; this one serves only to work out
            // where the panel lies in a window of the same size.
            auto editor = rig.openEditor();
            // Must be the same size as in the loop above, or the area would not match the
            // pictures.
            editor->setSize (width, juce::roundToInt (width * 364.0 / 600.0));
            // The margin grows with the window, 11, 16 and 32 px for the three widths, and keeps
            // the edge of the panel out of the comparison.
            const auto inside = editor->getLocalArea (&editor->getContent(), EditorLayout::panelArea().toFloat())
                                    .getSmallestIntegerContainer()
                                    .reduced (juce::roundToInt (16.0f * width / 600.0f));
            // The pixels are compared exactly, without a tolerance. This needs both pictures to
            // show the same texts and settings, with the sky as the only difference.
            int differing = 0;
            for (int y = inside.getY(); y < inside.getBottom(); ++y)
                for (int x = inside.getX(); x < inside.getRight(); ++x)
                    differing += pictures[0].getPixelAt (x, y) != pictures[1].getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (differing, 0) << "the sky shows through the settings panel at " << width << " px";
        }
    }
    printTable ("Lowest contrast per text of the settings panel and footer:", table);
}

// At the smallest window no text of the weather panel is drawn below a
// readable size, measured as the height of a rendered capital E (at least
// 7 px) and of a kanji in Japanese, and every text lies inside the panel
// with room to spare above its bottom edge (its shadow included).
TEST (Readability, TextSizesInTheSmallestWindow)
{
    LanguageGuard guard;
    const float scale = EditorLayout::scaleFor (EditorLayout::kMinWidth);
    std::map<juce::String, std::pair<double, double>> sizes; // capital, kanji

    // Measures the pixels of a glyph instead of trusting the font's nominal height, which also
    // includes the space around the letters.
    const auto renderedHeight = [&] (const juce::Font& font, const juce::String& glyph) {
        // The picture stays 60 px high whatever the scale. The baseline at 60 is in design pixels,
        // so a scale of 0.5 puts it on row 30 with space left below; this suits the smallest
        // window, where the drawing is scaled down.
        juce::Image image (juce::Image::SingleChannel, 60, 60, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (glyph, 4, 60);
        // The first row with a letter pixel sets top, and the last one found stays in bottom.
        int top = -1, bottom = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() >= 128)
                {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
        // Both rows belong to the glyph, hence the 1: rows 33 to 39 make 7 px. A glyph that left
        // no pixel gives 0 and fails the check for 7 px.
        return top < 0 ? 0.0 : (double) (bottom - top + 1);
    };

    PanelRig rig;
    rig.show ({ "storm", *WeatherPresets::find ("storm"), 2 });
    rig.panel.advance (0.1f);
    for (const auto& item : rig.panel.textItems())
    {
        const double capital = renderedHeight (item.font, "E");
        const double kanji = renderedHeight (item.font, juce::String::fromUTF8 ("雲"));
        // Overwritten by each item of the same role, so the table shows the last one; the checks
        // below run for every item.
        auto& s = sizes[item.role];
        s = { capital, kanji };
        EXPECT_GE (capital, 7.0) << item.role;
        EXPECT_GE (kanji, 7.0) << item.role;
        EXPECT_GE (item.font.getHeight() * scale, 7.3f) << item.role;
    }

    // The lowest letters, with the longest descenders, and their shadows one
    // pixel lower: at least two of the window's pixels above the edge.
    for (int language : { 1, 2 })
    {
        L10n::setSetting (language);
        // Taken by value, because the text and the area are changed for the test.
        for (auto item : rig.panel.textItems())
        {
            item.text = item.text + juce::String::fromUTF8 (" gjpqy\xe9\x9b\xb2");
            // Moves the letters to where their shadow falls, one design pixel to the right and
            // down, so a single picture gives the lowest row of both.
            item.area.translate (1.0f, 1.0f);
            const auto ink = inkOf (rig.panel, item, scale);
            // Any trace of ink counts here, not just half coverage, as the faint edge of a letter
            // must keep clear of the border too.
            int lowest = -1;
            for (int y = 0; y < ink.getHeight(); ++y)
                for (int x = 0; x < ink.getWidth(); ++x)
                    if (ink.getPixelAt (x, y).getAlpha() > 0)
                        lowest = y;
            // Row numbers start at 0: in a picture 200 px high the lowest row may be 197 at most,
            // which leaves rows 198 and 199 free.
            EXPECT_LT (lowest, ink.getHeight() - 2) << item.role << " '" << item.text << "', language " << language;
        }
    }

    std::cout << "Rendered heights at " << EditorLayout::kMinWidth << " px (capital E, kanji):\n";
    for (const auto& [role, s] : sizes)
        std::cout << "  " << std::left << std::setw (22) << role.toStdString() << s.first << " px, " << s.second << " px\n";
}

// No two texts of the weather panel touch, and none runs into a meter: the
// letters, drawn in the smallest window, keep at least one pixel of space,
// for every preset in both languages.
TEST (Readability, TextsNeitherOverlapNorTouchTheMeters)
{
    LanguageGuard guard;
    for (int language : { 1, 2 })
    {
        L10n::setSetting (language);
        for (const auto& scene : everyScene())
        {
            for (int width : kWidths)
            {
                const float scale = EditorLayout::scaleFor (width);
                PanelRig rig;
                // Comes before the long readings, as it replaces the whole weather state and would
                // wipe them out.
                rig.show (scene);
                // Long readings: the widest numbers each line can show.
                rig.panel.weather.wind = 88.8f;
                rig.panel.weather.gust = 188.8f;
                rig.panel.weather.rain = 88.8f;
                rig.panel.weather.snow = 88.8f;
                rig.panel.weather.humidity = 100.0f;
                rig.panel.weather.pressure = 1088.0f;
                rig.panel.advance (0.1f);

                // Fetched once, so that a position in this list and in the list of ink pictures
                // means the same text.
                const auto items = rig.panel.textItems();
                std::vector<juce::Image> inks;
                for (const auto& item : items)
                    inks.push_back (inkOf (rig.panel, item, scale));

                // Meter tracks, in the picture's pixels.
                juce::RectangleList<int> meters;
                // Each track is scaled like the texts and rounded outwards, so a pixel that a
                // track covers only in part belongs to the meter as well.
                for (int i = 0; i < WeatherPanelLayout::kNumMeters; ++i)
                    meters.add (WeatherPanelLayout::meterTrack (i, (float) rig.panel.getWidth(), (float) rig.panel.getHeight())
                                    .transformedBy (juce::AffineTransform::scale (scale))
                                    .getSmallestIntegerContainer());

                // All ink pictures have the same size, so the first stands for the rest. This
                // needs the panel to have at least one text.
                const int w = inks.front().getWidth(), h = inks.front().getHeight();
                // Each pair is looked at once, with b after a. That is enough, because the search
                // for neighbours works the same in both directions.
                for (size_t a = 0; a < items.size(); ++a)
                {
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                        {
                            if (! isLetter (inks[a], x, y))
                                continue;
                            // ASSERT and not EXPECT: it ends the test at the first hit, where
                            // overlapping texts would otherwise give a message for each shared
                            // pixel.
                            ASSERT_FALSE (meters.containsPoint ({ x, y }))
                                << items[a].role << " '" << items[a].text << "' runs into a meter at " << width << " px";
                            // Looks at the eight pixels around the letter as well as the letter's
                            // own place. A letter pixel at 10, 5 and another text's at 11, 6 fail;
                            // at 12, 5 there is one free pixel between them and the check passes.
                            for (size_t b = a + 1; b < items.size(); ++b)
                                for (int dy = -1; dy <= 1; ++dy)
                                    for (int dx = -1; dx <= 1; ++dx)
                                        if (x + dx >= 0 && y + dy >= 0 && x + dx < w && y + dy < h)
                                        {
                                            ASSERT_FALSE (isLetter (inks[b], x + dx, y + dy))
                                                << "'" << items[a].text << "' touches '" << items[b].text << "' at " << width
                                                << " px over " << scene.name << ", language " << language;
                                        }
                        }
                }

                // No line is squeezed: each is drawn at its font's own width
                // (so both readings lines share one letter width).
                for (const auto& item : items)
                    EXPECT_LE (item.font.getStringWidthFloat (item.text), item.area.getWidth() + 0.5f)
                        << item.role << " '" << item.text << "' does not fit and would be cut";
            }
        }
    }
}

// Rain, snow and the lightning bolt never cross a letter: the picture with
// them and the one without differ nowhere near any text.
TEST (Readability, PrecipitationAndLightningStayOffTheTexts)
{
    LanguageGuard guard;
    // One language is enough for the loops here: they ask whether the particles keep off the
    // letters, and each run fetches its texts from the panel in this language.
    L10n::setSetting (1);
    for (const char* preset : { "thunderstorm", "snow", "worst", "storm" })
    {
        for (int width : kWidths)
        {
            const float scale = EditorLayout::scaleFor (width);
            PanelRig rig;
            rig.show ({ preset, *WeatherPresets::find (preset), 2 });
            int checked = 0, boltsSeen = 0;
            // Ends after 600 steps of 0.05 s or after eight measured frames, whichever comes
            // first. Without a bolt the eighth frame is at step 420.
            for (int step = 0; step < 600 && checked < 8; ++step)
            {
                rig.panel.advance (0.05f);
                // A line needs two points, so a bolt with fewer has nothing to draw. Frames with a
                // bolt are taken in addition to every 60th step, since a bolt shows too briefly to
                // be met by chance.
                const bool boltShowing = rig.panel.getSinceStrike() < 0.3f && rig.panel.getBolt().size() >= 2;
                if (step % 60 != 0 && ! boltShowing)
                    continue;
                boltsSeen += boltShowing ? 1 : 0;
                ++checked;

                // The panel is not advanced between the two pictures, so what differs between them
                // is what withParticles adds.
                const auto with = backdropOf (rig.panel, scale, true);
                const auto without = backdropOf (rig.panel, scale, false);
                // Guards the check below against passing for the wrong reason: if no particles
                // were drawn, the two pictures would be equal everywhere and no letter could be
                // crossed.
                int particlesDrawn = 0;
                for (int y = 0; y < with.getHeight(); ++y)
                    for (int x = 0; x < with.getWidth(); ++x)
                        particlesDrawn += with.getPixelAt (x, y) != without.getPixelAt (x, y) ? 1 : 0;
                EXPECT_GT (particlesDrawn, 100) << "the particles are drawn at all";

                for (const auto& item : rig.panel.textItems())
                {
                    const auto ink = inkOf (rig.panel, item, scale);
                    // Leaves out the outermost ring of pixels, so the eight neighbours read below
                    // lie inside the picture without a further check.
                    for (int y = 1; y < ink.getHeight() - 1; ++y)
                        for (int x = 1; x < ink.getWidth() - 1; ++x)
                            if (isLetter (ink, x, y))
                            {
                                // Includes the neighbours, so a streak that only touches the edge
                                // of a letter fails too.
                                for (int dy = -1; dy <= 1; ++dy)
                                    for (int dx = -1; dx <= 1; ++dx)
                                        ASSERT_EQ (with.getPixelAt (x + dx, y + dy), without.getPixelAt (x + dx, y + dy))
                                            << preset << ": a streak, particle or the bolt crosses '" << item.text << "' at " << width << " px";
                            }
                }
            }
            // Only this preset must have shown a bolt; without one the run would say nothing about
            // lightning. The others may pass without.
            if (juce::String (preset) == "thunderstorm")
            {
                EXPECT_GT (boltsSeen, 0);
            }
        }
    }
}

// Every text of the depths page keeps 4.5:1 against what lies behind it, and
// so does each mark over the meters: both languages, three widths, a calm and
// a thunderstorm sky behind.
TEST (Readability, DepthsPageAndMarksKeepTheirContrast)
{
    LanguageGuard guard;
    std::map<juce::String, Lowest> table;

    for (int language : { 1, 2 })
    {
        for (int width : kWidths)
        {
            for (const char* sky : { "calm", "thunderstorm" })
            {
                // Two views of the same editor: with true the depths page is open, with false the
                // weather panel is seen with the marks over its meters.
                for (bool page : { true, false })
                {
                    Rig rig;
                    L10n::setSetting (language);
                    // Gives every element another depth in steps of 22: 0, 22, 44, 66, 88, 110 and
                    // so on. The steps miss 100, the value at which no mark is shown. This happens
                    // before the editor opens, so it starts with these depths.
                    for (size_t i = 0; i < Depths::kElements.size(); ++i)
                    {
                        auto* parameter = rig.processor->apvts.getParameter (Depths::kElements[i].parameterId);
                        // The host side of a parameter works with values from 0 to 1, so the
                        // percentage is converted first.
                        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) (i * 22)));
                    }
                    auto editor = rig.openEditor();
                    editor->setSize (width, juce::roundToInt (width * 364.0 / 600.0));
                    editor->getWeatherPanel().weather = *WeatherPresets::find (sky);
                    editor->getWeatherPanel().dataState = 2;
                    editor->getWeatherPanel().dataArrived = true;
                    if (page)
                    {
                        // The depths page is opened on top of the settings, so the settings must
                        // be opened first.
                        editor->toggleSettings();
                        editor->openDepths();
                    }
                    EditorPicture::settle (*editor, 1.0f, false);
                    const auto picture = EditorPicture::render (*editor);

                    struct Text
                    {
                        const char* role;
                        juce::Component& c;
                        juce::Rectangle<int> box;
                        juce::Colour colour;
                    };
                    std::vector<Text> texts;
                    auto& depths = editor->getDepthsPanel();
                    auto& marks = editor->getDepthMarks();
                    if (page)
                    {
                        const auto layout = DepthsLayout::compute (depths.getWidth(), depths.getHeight());
                        texts.push_back ({ "depths title", depths, layout.title, Gui::textMain });
                        texts.push_back ({ "depths hint", depths.hintLabel, depths.hintLabel.getLocalBounds(), Gui::textDim });
                        texts.push_back ({ "depths reset", depths.resetButton, depths.resetButton.getLocalBounds().reduced (3),
                                           depths.resetButton.findColour (juce::TextButton::textColourOffId) });
                        // By reference, since the rows hold components, which cannot be copied.
                        for (auto& row : depths.rows)
                        {
                            texts.push_back ({ "depth label", row.label, row.label.getLocalBounds(), row.label.findColour (juce::Label::textColourId) });
                            // The value takes the right 56 px of the slider; the rest is track and
                            // is left out.
                            texts.push_back ({ "depth value", row.slider, row.slider.getLocalBounds().removeFromRight (56).reduced (0, 4),
                                               row.slider.findColour (juce::Slider::textBoxTextColourId) });
                        }
                    }
                    else
                    {
                        for (int i = 1; i < ElementDepths::count; ++i) // the first is at 0 %: 100 % shows no mark
                            if (marks.getShown()[(size_t) i] != Depths::kDefaultPercent)
                                texts.push_back ({ "depth mark", marks, DepthMarks::tagArea (i).reduced (2.0f).getSmallestIntegerContainer(), Gui::accent });
                        // Makes sure there is something to measure: if the marks were missing, the
                        // loop below would pass over an empty list.
                        EXPECT_EQ ((int) texts.size(), 9);
                    }

                    for (const auto& t : texts)
                    {
                        // The same measurement as for the settings panel: the box in the editor's
                        // coordinates, then its commonest colour in the picture.
                        const auto box = editor->getLocalArea (&t.c, t.box).getSmallestIntegerContainer();
                        const double ratio = contrast (t.colour, dominant (picture, box));
                        auto& lowest = table[t.role];
                        if (ratio < lowest.ratio)
                            lowest = { ratio, juce::String (width) + " px, " + (language == 2 ? "ja" : "en") + ", " + sky };
                        EXPECT_GE (ratio, 4.5) << t.role << " at " << width << " px, language " << language << ", " << sky;
                    }
                }
            }
        }
    }
    printTable ("Lowest contrast per text of the depths page and marks:", table);

    // The marks' figures stay readable in the smallest window.
    EXPECT_GE (DepthMarks::kFontHeight * EditorLayout::scaleFor (EditorLayout::kMinWidth), 7.3f);
}

namespace
{
    // The height in pixels of one glyph drawn in font at scale.
    double renderedGlyphHeight (const juce::Font& font, const juce::String& glyph, float scale)
    {
        // Grows with scales above 1, so the glyph still fits when the window is large: a scale of
        // 2 gives 120 px and puts the baseline on row 100. Below a scale of 1 the size stays at
        // 60.
        const int size = (int) std::ceil (60.0f * juce::jmax (1.0f, scale));
        juce::Image image (juce::Image::SingleChannel, size, size, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colours::white);
        g.setFont (font);
        // The baseline at 50 leaves 10 design pixels below it, which a kanji needs as it reaches
        // lower than a capital.
        g.drawSingleLineText (glyph, 4, 50);
        int top = -1, bottom = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() >= 128)
                {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
        // Counts the first and the last row, and gives 0 for a glyph without pixels, so a font
        // that cannot draw it fails the size check.
        return top < 0 ? 0.0 : (double) (bottom - top + 1);
    }

    // One text of the editor: where it is drawn (in the content's design
    // pixels), in which font, inside which panel.
    struct EditorText
    {
        juce::String role, text;
        juce::Font font;
        // An empty box marks a text whose window sizes itself to it, such as a tooltip or a menu
        // item: its letters are measured, but not its place.
        juce::Rectangle<int> box, panel;
        int lines = 1; // how many lines of the box it takes
    };
}

// Every text of the editor outside the weather panel, on each page, in both
// languages, at 400, 600 and 1200 px: its capitals are at least 7 px tall
// (and so are its kanji), it lies inside its panel, it fits its box, and no
// two texts' boxes overlap. The depth marks are checked against the weather
// panel's own texts.
TEST (Readability, EveryEditorTextIsReadableAndInsideItsPanel)
{
    LanguageGuard guard;
    // The scale of the smallest window, used for the marks at the end. The pages are measured with
    // pageScale, which follows the width of each run.
    const float scale = EditorLayout::scaleFor (EditorLayout::kMinWidth);
    std::map<juce::String, double> smallest;

    for (int language : { 1, 2 })
    {
        // The first pair spells out its type and the braces after it are read as the same one. The
        // audition entry is no page of its own but the settings panel with an item chosen.
        for (const auto& [page, width] : { std::pair { "settings", 400 }, { "settings", 600 }, { "settings", 1200 }, { "audition", 400 }, { "audition", 1200 }, { "depths", 400 }, { "depths", 600 }, { "depths", 1200 } })
        {
            Rig rig;
            L10n::setSetting (language);
            auto editor = rig.openEditor();
            editor->setSize (width, juce::roundToInt (width * 364.0 / 600.0));
            // The service's stored language is read on the first refresh:
            // the language under test goes in after it.
            editor->refreshAt (juce::Time::getMillisecondCounterHiRes());
            L10n::setSetting (language);
            editor->applyLanguage();
            // Stops the test if the language did not take hold, since everything after it would be
            // measured in the wrong one.
            ASSERT_EQ (L10n::tr (Str::Settings), language == 2 ? juce::String::fromUTF8 ("設定") : juce::String ("Settings"));
            const float pageScale = EditorLayout::scaleFor (width);
            auto& content = editor->getContent();
            // Casting to a reference throws if the editor uses another look, which fails the test
            // at once. The look is needed because it decides the fonts and how a label breaks its
            // lines.
            auto& look = dynamic_cast<Lum::LookAndFeel&> (editor->getLookAndFeel());
            auto& settings = editor->getSettingsPanel();
            auto& depths = editor->getDepthsPanel();
            editor->toggleSettings();
            // The page is a plain character pointer, so it is made a string first; comparing it
            // directly would compare addresses.
            if (juce::String (page) == "audition")
            {
                settings.auditionControl.choose (5);
                settings.auditionControl.showItem (5);
                settings.showFreezeState();
            }
            if (juce::String (page) == "depths")
                editor->openDepths();
            settings.feedbackLabel.setText (L10n::format (Str::CityNotFound, "Sapporo"), juce::dontSendNotification);
            settings.placeLabel.setText (placeToShow(), juce::dontSendNotification);

            std::vector<EditorText> texts;
            // Brings boxes of different components into the content's coordinates. Only there can
            // they be tested against each other and against a panel, and as these are design
            // pixels, font heights can be compared with them directly.
            const auto inContent = [&] (juce::Component& c, juce::Rectangle<int> local) { return content.getLocalArea (&c, local); };
            // The strip from the bottom of the weather panel to the bottom of the content, over
            // the full width.
            const juce::Rectangle<int> footer (0, EditorLayout::panelArea().getBottom(), EditorLayout::kDesignWidth,
                                               EditorLayout::kDesignHeight - EditorLayout::panelArea().getBottom());
            // Besides collecting the label it already checks the width of each line, because the
            // loop at the end knows only the whole text and can check the width only when it takes
            // one line. An empty label is left out.
            const auto addLabel = [&] (const juce::String& role, juce::Label& label, juce::Rectangle<int> panel) {
                if (label.getText().isEmpty())
                    return;
                const auto layout = look.layoutLabel (label);
                texts.push_back ({ role, label.getText(), layout.font, inContent (label, layout.area), panel, layout.lines.size() });
                for (const auto& line : layout.lines)
                    EXPECT_LE (layout.font.getStringWidthFloat (line), (float) layout.area.getWidth() + 0.5f) << role << " '" << line << "'";
                // The layout may ask for more lines than the label may show; the surplus would be
                // lost.
                EXPECT_LE (layout.lines.size(), layout.maxLines) << role;
            };
            // The 4 px taken off at each side keep the text away from the button's edges, so a
            // text that fills the whole button fails.
            const auto addButton = [&] (const juce::String& role, juce::TextButton& button, juce::Rectangle<int> panel) {
                texts.push_back ({ role, button.getButtonText(), look.getTextButtonFont (button, button.getHeight()),
                                   inContent (button, button.getLocalBounds().reduced (4, 0)), panel });
            };
            // A JUCE slider shows its value in a child label, so the label is looked for among the
            // children. The text and its layout are then the real ones, not an estimate from the
            // slider's bounds.
            const auto addSliderValue = [&] (const juce::String& role, juce::Slider& slider, juce::Rectangle<int> panel) {
                for (auto* child : slider.getChildren())
                    if (auto* box = dynamic_cast<juce::Label*> (child))
                        addLabel (role, *box, panel);
            };

            // The footer, on every page.
            texts.push_back ({ "caption", "Stratolume", StratolumeAudioProcessorEditor::Caption::textFont(),
                               inContent (editor->getCaption(), editor->getCaption().getLocalBounds()), footer });
            // The words of the caption and the link are written out here, so the width that is
            // checked is that of these words. A new wording in the editor has to be entered here
            // as well.
            texts.push_back ({ "footer link", "by Stratolume Audio - stratolume.audio", Lum::LinkText::textFont(),
                               inContent (editor->getFooterLink(), editor->getFooterLink().getLocalBounds()), footer });
            auto& settingsButton = editor->getSettingsButton();
            texts.push_back ({ "settings button", settingsButton.label, Lum::IconButton::textFont(),
                               inContent (settingsButton, settingsButton.getLocalBounds().reduced (6, 0)), footer });
            // A tip sizes its own window to its lines.
            texts.push_back ({ "tooltip", L10n::tr (Str::CaptionStorm), Lum::LookAndFeel::tooltipFont(), {}, {} });

            if (juce::String (page) == "depths")
            {
                // getBounds is relative to the parent, so it matches the boxes only as long as the
                // panel is a direct child of the content.
                const auto panel = depths.getBounds();
                const auto layout = DepthsLayout::compute (depths.getWidth(), depths.getHeight());
                texts.push_back ({ "depths title", L10n::tr (Str::Depths), Gui::font (Gui::kTitleHeight, true), inContent (depths, layout.title), panel });
                addLabel ("depths hint", depths.hintLabel, panel);
                addButton ("depths reset", depths.resetButton, panel);
                for (auto& row : depths.rows)
                {
                    addLabel ("depth label", row.label, panel);
                    addSliderValue ("depth value", row.slider, panel);
                }
            }
            else
            {
                const auto panel = settings.getBounds();
                const auto layout = SettingsLayout::compute (settings.getWidth(), settings.getHeight());
                texts.push_back ({ "settings title", L10n::tr (Str::Settings), Gui::font (Gui::kTitleHeight, true), inContent (settings, layout.title), panel });
                texts.push_back ({ "version", "V1.0.1", Gui::font (Gui::kTextHeight),
                                   inContent (settings, SettingsLayout::versionArea (settings.getWidth(), settings.getHeight())), panel });
                // The hint starts after the editor's own left border, so the box is made with the
                // real border, and the font is the one the editor types in.
                texts.push_back ({ "city hint", L10n::tr (Str::CityHint), settings.cityEditor.getFont(),
                                   inContent (settings, SettingsLayout::hintArea (settings.cityEditor.getBounds(), settings.cityEditor.getBorder().getLeft())), panel });
                for (auto* label : { &settings.influenceRow.label, &settings.mixRow.label, &settings.freezeLabel, &settings.freezeHint,
                                     &settings.locationLabel, &settings.placeLabel, &settings.languageLabel, &settings.feedbackLabel })
                    addLabel ("label", *label, panel);
                for (auto* button : { &settings.setButton, &settings.autoButton, &settings.refreshButton, &settings.depthsButton })
                    addButton ("button", *button, panel);
                addSliderValue ("slider value", settings.influenceRow.slider, panel);
                addSliderValue ("slider value", settings.mixRow.slider, panel);
                auto& audition = settings.auditionControl;
                // Takes 10 px off each side and 10 more on the right, so a control 200 px wide
                // leaves 170 for its text.
                texts.push_back ({ "audition control", audition.getText(), AuditionControl::textFont(),
                                   inContent (audition, audition.getLocalBounds().reduced (10, 0).withTrimmedRight (10)), panel });
                auto& languages = settings.languageControl;
                const int segment = languages.getWidth() / juce::jmax (1, languages.items.size());
                for (int i = 0; i < languages.items.size(); ++i)
                    texts.push_back ({ "language segment", languages.items[i], Lum::Segmented::textFont(),
                                       inContent (languages, { i * segment + 4, 4, segment - 8, languages.getHeight() - 8 }), panel });
                // The audition menu's items, in the menu's font.
                for (int item = Audition::kFrozenLive; item < Audition::kItemCount; ++item)
                    texts.push_back ({ "audition menu item", Audition::itemText (item), look.getPopupMenuFont(), {}, {} });
            }

            const auto where = juce::String (page) + ", " + juce::String (width) + " px, " + (language == 2 ? "ja" : "en");
            for (const auto& t : texts)
            {
                // Uses the scale of the window under test, so the limit of 7 px is in pixels on
                // the screen and not in design pixels.
                const double capital = renderedGlyphHeight (t.font, "E", pageScale);
                if (width == EditorLayout::kMinWidth)
                {
                    auto& low = smallest[t.role];
                    // A new map entry is 0.0, which stands for nothing measured yet; without this
                    // case the minimum would stay at 0.
                    low = low == 0.0 ? capital : juce::jmin (low, capital);
                }
                EXPECT_GE (capital, 7.0) << t.role << " '" << t.text << "', " << where;
                EXPECT_GE (renderedGlyphHeight (t.font, juce::String::fromUTF8 ("雲"), pageScale), 7.0) << t.role << ", " << where;
                if (t.box.isEmpty())
                    continue; // a menu item: the menu sizes itself to its items
                EXPECT_TRUE (t.panel.contains (t.box)) << t.role << " '" << t.text << "' " << t.box.toString() << " leaves its panel " << t.panel.toString() << ", " << where;
                // All lines together must fit the height: two lines of a 14 px font need 28 px.
                // The half pixel allows for rounding.
                EXPECT_LE ((float) t.lines * t.font.getHeight(), (float) t.box.getHeight() + 0.5f) << t.role << " '" << t.text << "' is cut, " << where;
                // Texts of several lines had each line measured when their label was collected;
                // the width of the whole text would say nothing about them.
                if (t.lines == 1)
                {
                    EXPECT_LE (t.font.getStringWidthFloat (t.text), (float) t.box.getWidth() + 0.5f) << t.role << " '" << t.text << "' does not fit, " << where;
                }
            }
            // Compares whole boxes, which is stricter than comparing letters. Boxes that share an
            // edge do not intersect, and an empty box intersects nothing, so menu items and the
            // tooltip drop out by themselves.
            for (size_t a = 0; a < texts.size(); ++a)
                for (size_t b = a + 1; b < texts.size(); ++b)
                    EXPECT_FALSE (texts[a].box.intersects (texts[b].box))
                        << texts[a].role << " '" << texts[a].text << "' " << texts[a].box.toString() << " overlaps " << texts[b].role
                        << " '" << texts[b].text << "' " << texts[b].box.toString() << ", " << where;
        }
    }

    // The marks of the depths over the weather panel's meters, at their
    // widest figures: each inside the panel, clear of its neighbours and of
    // every text of the weather panel.
    for (int language : { 1, 2 })
    {
        Rig rig;
        L10n::setSetting (language);
        // Sets every element to 200, so each of them has a mark, with three digits to fit in.
        for (const auto& element : Depths::kElements)
        {
            auto* parameter = rig.processor->apvts.getParameter (element.parameterId);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (200.0f));
        }
        auto editor = rig.openEditor();
        editor->setSize (EditorLayout::kMinWidth, EditorLayout::kMinHeight);
        auto& content = editor->getContent();
        auto& weather = editor->getWeatherPanel();
        weather.weather = *WeatherPresets::find ("storm");
        weather.dataState = 2;
        weather.dataArrived = true;
        weather.placeName = placeToShow();
        weather.statusText = statusesToShow()[0];
        EditorPicture::settle (*editor, 1.0f, false);
        // Set again after settling, as after the refresh above, and applyLanguage then brings the
        // editor's texts into line with it.
        L10n::setSetting (language);
        editor->applyLanguage();
        auto& marks = editor->getDepthMarks();
        // Without marks the checks below would only compare empty places, so the test ends here
        // instead.
        ASSERT_TRUE (marks.anyShown());

        const auto font = DepthMarks::font();
        const auto capital = renderedGlyphHeight (font, "E", scale);
        auto& low = smallest["depth mark"];
        low = low == 0.0 ? capital : juce::jmin (low, capital);
        // The marks show figures, so the height of a digit is what matters for reading; the
        // capital E is measured too because the table at the end lists it for every role.
        EXPECT_GE (renderedGlyphHeight (font, "0", scale), 7.0);
        EXPECT_GE (capital, 7.0);

        std::vector<juce::Rectangle<float>> weatherInk;
        // Uses the bounds of the ink and not the items' areas, so a mark may reach into the unused
        // part of a text's area. The order is that of textItems, which the message further down
        // relies on to name the text.
        for (const auto& item : weather.textItems())
            weatherInk.push_back (content.getLocalArea (&weather, WeatherPanel::inkBounds (item)));
        std::vector<juce::Rectangle<float>> tags;
        for (int i = 0; i < ElementDepths::count; ++i)
        {
            const auto tag = content.getLocalArea (&marks, DepthMarks::tagArea (i));
            const auto text = DepthMarks::textFor (marks.getShown()[(size_t) i]);
            // Leaves at least 2 px of the tag's width free: in a tag 30 px wide the figure may
            // take 28.
            EXPECT_LE (font.getStringWidthFloat (text), tag.getWidth() - 2.0f) << "mark " << i << " '" << text << "'";
            EXPECT_LE (font.getHeight(), tag.getHeight()) << "mark " << i;
            EXPECT_TRUE (weather.getBounds().toFloat().contains (tag)) << "mark " << i << " leaves the weather panel";
            // The list holds only the earlier marks, as a tag is added at the end of its turn. So
            // each pair is compared once and no mark with itself.
            for (const auto& other : tags)
                EXPECT_FALSE (other.intersects (tag)) << "mark " << i << " overlaps its neighbour";
            for (size_t t = 0; t < weatherInk.size(); ++t)
                EXPECT_FALSE (weatherInk[t].intersects (tag))
                    << "mark " << i << " covers '" << weather.textItems()[t].text << "', language " << language;
            tags.push_back (tag);
        }
    }

    std::cout << "Smallest capital E at " << EditorLayout::kMinWidth << " px per text:\n";
    for (const auto& [role, capital] : smallest)
        std::cout << "  " << std::left << std::setw (22) << role.toStdString() << capital << " px\n";
}
