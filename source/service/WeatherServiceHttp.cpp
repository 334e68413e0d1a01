// The service's HTTP access: one request, the plain-HTTP fallback, and the
// spacing of requests to the geocoder.
#include "service/WeatherService.h"

#include "net/HttpAccess.h"
#include "service/ServiceClock.h"

//==============================================================================
HttpResult WeatherService::fetchOnce (const juce::String& url, juce::String& out)
{
    // Counts attempts, not answers: a fetchText that falls back from HTTPS to HTTP adds two.
    requestCount.fetch_add (1);
    return HttpAccess::fetch (url, out, config.http, [this] { return threadShouldExit(); });
}

bool WeatherService::getText (const juce::String& hostAndPath, juce::String& out)
{
    return fetchText (hostAndPath, out).ok();
}

// Tries HTTPS, then plain HTTP, checking for a stop request before each. The address comes without
// a scheme, since each attempt puts its own in front.
HttpResult WeatherService::fetchText (const juce::String& hostAndPath, juce::String& out)
{
    const HttpResult stopped { HttpFailure::stopped };
    if (threadShouldExit())
        return stopped;
    const auto secure = fetchOnce ("https://" + hostAndPath, out);
    if (secure.ok())
        return secure;
    if (threadShouldExit())
        return stopped;
    // Both results are compared, so when the two attempts fail the reason reported need not be
    // that of the last one.
    return HttpAccess::moreTelling (secure, fetchOnce ("http://" + hostAndPath, out));
}

bool WeatherService::getNominatim (const juce::String& pathAndQuery, juce::String& out)
{
    return fetchNominatim (pathAndQuery, out).ok();
}

HttpResult WeatherService::fetchNominatim (const juce::String& pathAndQuery, juce::String& out)
{
    for (;;)
    {
        const auto wait = HttpAccess::spacingWaitMs (ServiceClock::nowMs(), lastNominatimMs, config.nominatimSpacingMs);
        if (wait <= 0)
            break;
        // Sleeping at most 100 ms at a time keeps a stop request from waiting out the whole
        // spacing: a wait of 250 ms becomes sleeps of about 100, 100 and 50.
        if (threadShouldExit())
            return { HttpFailure::stopped };
        // sleep, not wait(): the thread's event belongs to user requests.
        juce::Thread::sleep ((int) juce::jmin<juce::int64> (wait, 100));
    }

    // Stamped before the request, so the spacing runs from start to start and a failed request
    // counts too.
    lastNominatimMs = ServiceClock::nowMs();
    return fetchText (config.endpoints.nominatim.authority() + "/" + pathAndQuery, out);
}
