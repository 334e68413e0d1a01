/*
 * Turns a weather snapshot into target levels for the picture and into the panel's texts. The
 * levels run from 0 to 1; easeRate and easeToward move shown levels towards their targets over
 * time, and skyVisibility is worked out from levels, not from the weather. The texts skip the
 * easing and read the raw weather, so a label can change before the picture has followed. Nothing
 * is stored here, but the wording depends on the language L10n has in force.
 */
#include "editor/panels/WeatherScene.h"

#include <cmath>

namespace WeatherScene
{
    Levels targetsFor (const WeatherState& w, int dataState)
    {
        Levels t {};
        t[cloud] = clamp01 (w.cloud / 100.0f);
        // Up to 0.05 counts as dry. Above that the level starts at 0.15, so a drizzle still shows,
        // and it is full at 8: a rate of 0.4 gives 0.05 and is lifted to 0.15, while 4 gives 0.5.
        t[rain] = w.rain <= 0.05f ? 0.0f : juce::jmin (1.0f, juce::jmax (0.15f, w.rain * 0.125f));
        t[snow] = w.snow <= 0.05f ? 0.0f : juce::jmin (1.0f, juce::jmax (0.15f, w.snow / 1.5f));
        t[wind] = clamp01 (w.wind / 12.0f);
        t[fog] = w.kind == WeatherState::kindFog ? 1.0f : 0.0f;
        t[thunder] = w.kind == WeatherState::kindThunder ? 1.0f : 0.0f;
        t[night] = w.isDay ? 0.0f : 1.0f;
        // Cold climbs from 0 at 10 degrees to 1 at -10, and heat from 0 at 26 to 1 at 35, so
        // between 10 and 26 both are 0.
        t[cold] = clamp01 ((10.0f - w.temperature) / 20.0f);
        t[heat] = clamp01 ((w.temperature - 26.0f) / 9.0f);
        t[loading] = dataState == 0 ? 1.0f : 0.0f;
        return t;
    }

    float easeRate (Level level)
    {
        // A level covers about 63% of its gap in 1 / rate seconds: 0.67 s at 1.5 and 0.2 s at 5.
        if (level == rain || level == snow || level == wind || level == night)
            return 1.5f;
        return level == loading ? 5.0f : 1.2f;
    }

    float easeToward (float value, float target, float k, float dt)
    {
        // The exponential gives the same result however the time is cut into frames, and a long dt
        // lands on the target instead of overshooting it as a linear step could.
        return value + (target - value) * (1.0f - std::exp (-k * dt));
    }

    float skyVisibility (const Levels& l)
    {
        // The factors multiply, so full thunder alone hides everything. Cloud has no effect up to
        // 0.25 and blocks all from 0.7. Cloud at 0.475 gives 0.5 and rain at 0.5 gives 0.6,
        // together 0.3.
        return clamp01 (1.0f - (l[cloud] - 0.25f) / 0.45f) * (1.0f - 0.8f * l[rain]) * (1.0f - 0.5f * l[snow])
               * (1.0f - l[thunder]) * (1.0f - 0.85f * l[fog]);
    }

    Str conditionId (const WeatherState& w, int dataState)
    {
        // The first match wins, so the order is the priority: thunder with heavy rain reads as a
        // thunderstorm, and temperature names the weather only when it is dry and the wind is
        // below 10.
        if (dataState == 0)
            return Str::Loading;
        if (w.kind == WeatherState::kindThunder)
            return Str::Thunderstorm;
        if (w.kind == WeatherState::kindFog)
            return Str::Foggy;
        if (w.snow > 0.05f)
            return w.snow > 1.0f ? Str::HeavySnow : Str::Snow;
        if (w.rain > 0.05f)
            return w.rain >= 5.0f ? Str::HeavyRain : Str::Rain;
        if (w.wind >= 10.0f)
            return Str::StormyWind;
        if (w.temperature <= 0.0f)
            return Str::Freezing;
        if (w.temperature >= 33.0f)
            return Str::Scorching;
        if (w.cloud >= 70.0f)
            return Str::Cloudy;
        return w.isDay ? Str::Clear : Str::ClearNight;
    }

    juce::String conditionText (const WeatherState& w, int dataState)
    {
        auto text = L10n::tr (conditionId (w, dataState));
        if (dataState == 1)
            text << "  " << L10n::tr (Str::Fixed);
        return text;
    }

    juce::String temperatureText (const WeatherState& w, int dataState)
    {
        // The literal is split because the C is a hex digit and would otherwise be read as part of
        // the \xb0 escape.
        const juce::String degrees = juce::String::fromUTF8 ("\xc2\xb0"
                                                             "C");
        if (dataState == 0)
            return "--" + degrees;
        return juce::String ((double) w.temperature, 1) + degrees;
    }

    namespace
    {
        juce::String oneDecimal (float v) { return juce::String ((double) v, 1); }
        juce::String whole (float v) { return juce::String ((int) std::round ((double) v)); }
    }

    std::array<juce::String, 4> readingsLines (const WeatherState& w)
    {
        return { L10n::tr (Str::Wind) + " " + oneDecimal (w.wind) + " m/s (" + L10n::tr (Str::Gust) + " " + oneDecimal (w.gust) + ")",
                 L10n::tr (Str::RainRate) + " " + oneDecimal (w.rain) + " mm/h   " + L10n::tr (Str::SnowRate) + " "
                     + oneDecimal (w.snow) + " cm/h",
                 L10n::tr (Str::Humidity) + " " + whole (w.humidity) + "%   " + L10n::tr (Str::CloudCover) + " "
                     + whole (w.cloud) + "%",
                 L10n::tr (Str::Pressure) + " " + whole (w.pressure) + " hPa" };
    }
}
