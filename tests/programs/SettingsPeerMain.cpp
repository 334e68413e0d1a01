// A second OS process for the settings-file tests: it runs the service's own
// settings code against a folder that the test process shares with it.
//
//   stratolume_settings_peer FOLDER cities COUNT PREFIX   commit COUNT cities
//   stratolume_settings_peer FOLDER passes COUNT PORT     run COUNT passes against a loopback server
//   stratolume_settings_peer FOLDER limited BYTES NAME    commit a city while files may not grow past BYTES
//
#include "service/WeatherService.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>
#include <sys/resource.h>

namespace
{
    WeatherService::Config peerConfig (const juce::File& folder, int port)
    {
        WeatherService::Config config;
        config.settingsFolder = folder;
        config.endpoints = Endpoints::allAt ("127.0.0.1", port > 0 ? port : 9);
        config.startsThread = false;
        config.nominatimSpacingMs = 0;
        config.http.deadlineMs = 3000;
        return config;
    }

    void commitCity (WeatherService& service, const juce::String& name, int index)
    {
        WeatherService::Settings s;
        s.autoLocation = false;
        s.loc.valid = true;
        s.loc.lat = 35.0 + 0.01 * (index % 100);
        s.loc.lon = 135.0;
        s.loc.name = name;
        s.loc.source = "city";
        s.loc.country = "JP";
        s.loc.nameOk = true;
        s.loc.time = juce::Time::currentTimeMillis();
        service.commitLocation (s);
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    if (argc < 5)
    {
        std::cerr << "usage: stratolume_settings_peer FOLDER cities|passes|limited ARG ARG\n";
        return 2;
    }

    const juce::File folder (juce::String::fromUTF8 (argv[1]));
    const juce::String mode (argv[2]);
    const int count = juce::String (argv[3]).getIntValue();
    const juce::String last = juce::String::fromUTF8 (argv[4]);

    if (mode == "cities")
    {
        WeatherService service (peerConfig (folder, 0));
        for (int i = 0; i < count; ++i)
            commitCity (service, last + juce::String (i), i);
        return 0;
    }

    if (mode == "passes")
    {
        WeatherService service (peerConfig (folder, last.getIntValue()));
        service.ensureStarted();
        for (int i = 0; i < count; ++i)
            service.cycle();
        return service.getInfo().status == WeatherService::live ? 0 : 1;
    }

    if (mode == "limited")
    {
        // A disk that fills up: writes past the limit fail (EFBIG) instead of
        // raising SIGXFSZ.
        std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit { (rlim_t) count, (rlim_t) count };
        setrlimit (RLIMIT_FSIZE, &limit);

        WeatherService service (peerConfig (folder, 0));
        service.ensureStarted();
        commitCity (service, last, 0);
        return 0;
    }

    std::cerr << "unknown mode\n";
    return 2;
}
