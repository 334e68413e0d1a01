// The service's HTTP access: one request, the plain-HTTP fallback, and the
// spacing of requests to the geocoder.
#include "service/WeatherService.h"

#include "net/HttpAccess.h"
#include "service/ServiceClock.h"

//==============================================================================
bool WeatherService::fetchOnce (const juce::String& url, juce::String& out)
{
    requestCount.fetch_add (1);
    return HttpAccess::getOnce (url, out, config.http, [this] { return threadShouldExit(); });
}

bool WeatherService::getText (const juce::String& hostAndPath, juce::String& out)
{
    if (threadShouldExit())
        return false;
    if (fetchOnce ("https://" + hostAndPath, out))
        return true;
    if (threadShouldExit())
        return false;
    return fetchOnce ("http://" + hostAndPath, out);
}

bool WeatherService::getNominatim (const juce::String& pathAndQuery, juce::String& out)
{
    for (;;)
    {
        const auto wait = HttpAccess::spacingWaitMs (ServiceClock::nowMs(), lastNominatimMs, config.nominatimSpacingMs);
        if (wait <= 0)
            break;
        if (threadShouldExit())
            return false;
        // sleep, not wait(): the thread's event belongs to user requests.
        juce::Thread::sleep ((int) juce::jmin<juce::int64> (wait, 100));
    }

    lastNominatimMs = ServiceClock::nowMs();
    return getText (config.endpoints.nominatim.authority() + "/" + pathAndQuery, out);
}
