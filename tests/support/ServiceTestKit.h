#pragma once

#include "service/SettingsFile.h"
#include "service/WeatherService.h"
#include "support/LoopbackServer.h"
#include "support/TempFolders.h"

#include <juce_core/juce_core.h>

// What the service tests share: a fresh settings folder per test and a
// service configuration aimed at a loopback server.
namespace ServiceTestKit
{
    class TempFolder
    {
    public:
        TempFolder()
            : folder (TempFolders::createUnique ("stratolume-service-test-"))
        {
        }

        ~TempFolder() { folder.deleteRecursively(); }

        const juce::File& get() const noexcept { return folder; }
        juce::File settingsFile() const { return SettingsFile::fileIn (folder); }

    private:
        juce::File folder;
    };

    // Passes are run by the test itself (no thread), with short request
    // deadlines and no Nominatim spacing so that the suite stays fast.
    inline WeatherService::Config configFor (int port, const juce::File& folder)
    {
        WeatherService::Config config;
        config.endpoints = Endpoints::allAt ("127.0.0.1", port);
        config.settingsFolder = folder;
        config.startsThread = false;
        config.nominatimSpacingMs = 0;
        config.http.connectTimeoutMs = 1000;
        config.http.deadlineMs = 1000;
        config.stopTimeoutMs = 3000;
        return config;
    }

    inline SavedLocation city (const juce::String& name, double lat, double lon, bool nameOk = true)
    {
        SavedLocation loc;
        loc.valid = true;
        loc.lat = lat;
        loc.lon = lon;
        loc.name = name;
        loc.source = "city";
        loc.country = "JP";
        loc.nameOk = nameOk;
        loc.time = juce::Time::currentTimeMillis();
        return loc;
    }

    inline void writeSettings (const juce::File& folder, const Settings& settings)
    {
        SettingsFile::save (SettingsFile::fileIn (folder), settings);
    }

    inline void writeText (const juce::File& folder, const juce::String& text)
    {
        SettingsFile::fileIn (folder).replaceWithText (text);
    }

    inline Settings readSettings (const juce::File& folder)
    {
        Settings s;
        SettingsFile::tryLoad (SettingsFile::fileIn (folder), s);
        return s;
    }

    // Runs fn until it returns true or about timeoutMs have passed.
    template <typename Fn>
    bool eventually (Fn&& fn, int timeoutMs = 10000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 10)
        {
            if (fn())
                return true;
            juce::Thread::sleep (10);
        }
        return fn();
    }
}
