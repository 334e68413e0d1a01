#pragma once

#include "service/WeatherService.h"

// What the settings panel says, in its own area, about the last thing the
// user asked of it (Set, a picked city, Auto (IP), Refresh): pure rules over
// the service's Info, so each answer can be checked without a window.
namespace SettingsFeedback
{
    enum class Action
    {
        none,
        setCity,
        pickCity,
        autoIp,
        refresh
    };

    struct Pending
    {
        Action action = Action::none;
        int ticket = 0;     // the service pass that takes the request up
        juce::String query; // the typed city, for Set
    };

    // The line to show; empty when there is nothing to say.
    juce::String textFor (const Pending& pending, const WeatherService::Info& info);
}
