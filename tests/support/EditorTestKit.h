#pragma once

#include "editor/PluginEditor.h"
#include "editor/text/L10n.h"
#include "processor/PluginProcessor.h"
#include "support/LoopbackServer.h"
#include "support/ServiceTestKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

// What the editor tests share: a real processor whose shared weather service
// talks to a loopback stand-in for the outside services and keeps its
// settings in a folder of its own. The service runs no thread; a test runs
// its passes with pass(), so every state is reached on purpose.
namespace juce
{
    // Defined in juce_events' Linux messaging: delivers one queued message.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace EditorTestKit
{
    // Puts the language state back as the test found it.
    class LanguageGuard
    {
    public:
        LanguageGuard() : setting (L10n::setting.load()) {}
        ~LanguageGuard() { L10n::setSetting (setting); }

    private:
        int setting;
    };

    class Rig
    {
    public:
        // The settings file is written before the service exists, so its
        // startup load sees it; English unless said otherwise.
        explicit Rig (Settings initial = englishSettings())
            : previous (WeatherService::getDefaultConfig())
        {
            ServiceTestKit::writeSettings (folder.get(), initial);
            auto config = ServiceTestKit::configFor (server.getPort(), folder.get());
            // Failing requests fail at once on loopback; the long deadline
            // only lets a test hold an answer while it looks at the editor.
            config.http.deadlineMs = 5000;
            WeatherService::setDefaultConfig (config);
            processor = std::make_unique<StratolumeAudioProcessor>();
        }

        ~Rig()
        {
            processor.reset();
            WeatherService::setDefaultConfig (previous);
        }

        static Settings englishSettings()
        {
            Settings s;
            s.language = 1;
            return s;
        }

        WeatherService& service() { return processor->getService(); }

        // One pass of the service (it is started first if need be).
        void pass()
        {
            service().ensureStarted();
            service().cycle();
        }

        std::unique_ptr<StratolumeAudioProcessorEditor> openEditor()
        {
            return std::make_unique<StratolumeAudioProcessorEditor> (*processor);
        }

        LanguageGuard language;
        LoopbackServer server;
        ServiceTestKit::TempFolder folder;
        std::unique_ptr<StratolumeAudioProcessor> processor;

    private:
        WeatherService::Config previous;
    };

    // A settings file with a chosen city and weather saved at a given time.
    inline Settings cityWithWeatherAt (juce::int64 savedAtMs, WeatherState weather = {})
    {
        auto s = Rig::englishSettings();
        s.autoLocation = false;
        s.loc = ServiceTestKit::city ("Fuchu", 35.67, 139.48);
        s.lastWeather.valid = true;
        s.lastWeather.lat = s.loc.lat;
        s.lastWeather.lon = s.loc.lon;
        s.lastWeather.weather = weather;
        s.lastWeather.time = savedAtMs;
        return s;
    }

    // A forecast answer that the service reads back as this weather.
    inline juce::String forecastFor (const WeatherState& w)
    {
        const int code = w.kind == WeatherState::kindThunder ? 95 : (w.kind == WeatherState::kindFog ? 45 : 3);
        return juce::String (R"({"latitude":35.7,"longitude":139.5,"current":{"time":"2026-12-16T09:00","interval":900,)")
               + "\"temperature_2m\":" + juce::String (w.temperature) + ",\"relative_humidity_2m\":" + juce::String (w.humidity)
               + ",\"rain\":" + juce::String (w.rain) + ",\"showers\":0,\"snowfall\":" + juce::String (w.snow)
               + ",\"weather_code\":" + juce::String (code) + ",\"cloud_cover\":" + juce::String (w.cloud)
               + ",\"pressure_msl\":" + juce::String (w.pressure) + ",\"wind_speed_10m\":" + juce::String (w.wind)
               + ",\"wind_gusts_10m\":" + juce::String (w.gust) + ",\"is_day\":" + juce::String (w.isDay ? 1 : 0) + "}}";
    }

    // A search answer with three towns of one name far apart and close in
    // importance, which the service offers as choices rather than accepting.
    inline juce::String threeFuchus()
    {
        struct Hit
        {
            const char* region;
            double lat, lon, importance;
            int id;
        };
        juce::StringArray hits;
        for (const auto& h : { Hit { "Tokyo", 35.6689, 139.4776, 0.60, 1 }, Hit { "Hiroshima", 34.5683, 133.2366, 0.55, 2 },
                               Hit { "Toyama", 36.6500, 137.1500, 0.50, 3 } })
        {
            auto* address = new juce::DynamicObject();
            address->setProperty ("city", "Fuchu");
            address->setProperty ("state", h.region);
            address->setProperty ("country_code", "jp");
            auto* o = new juce::DynamicObject();
            o->setProperty ("osm_type", "relation");
            o->setProperty ("osm_id", h.id);
            o->setProperty ("lat", juce::String (h.lat, 4));
            o->setProperty ("lon", juce::String (h.lon, 4));
            o->setProperty ("name", "Fuchu");
            o->setProperty ("addresstype", "city");
            o->setProperty ("place_rank", 16);
            o->setProperty ("importance", h.importance);
            o->setProperty ("address", juce::var (address));
            hits.add (juce::JSON::toString (juce::var (o), true));
        }
        return "[" + hits.joinIntoString (",") + "]";
    }

    // Lets queued messages (asynchronous clicks, menu answers) be delivered
    // for ms milliseconds. The shipped library is built without modal loops,
    // so there is no runDispatchLoopUntil: this is its loop, over the
    // framework's own dispatch function (defined in juce_events for Linux).
    inline void pumpMessages (int ms = 30)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        do
        {
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        } while (juce::Time::getMillisecondCounter() < end);
    }

    // True when windows can be opened (a display is present).
    inline bool hasDisplay()
    {
        const char* display = std::getenv ("DISPLAY");
        return display != nullptr && *display != 0;
    }

    inline juce::MouseEvent mouseAt (juce::Component& c, float x, float y, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y },
                                 juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, { x, y }, now, clicks, false);
    }
}
