#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The limits every outside request runs under.
struct HttpLimits
{
    int connectTimeoutMs = 5000;
    // Whole request, connection to last byte: a server that accepts and then
    // stalls or trickles must not hold the service thread (and, at unload,
    // the host) for ever.
    int deadlineMs = 15000;
    // Far above any real answer; a larger body is a failed request rather
    // than a memory hazard.
    size_t maxBodyBytes = 1u << 20;
    int maxRedirects = 3;
    // A file of certificate authorities that HTTPS answers must chain to
    // instead of the system's store. Empty (always, outside tests): the
    // system's store, with full verification either way.
    juce::String trustedCertificatesFile;
};

// One blocking GET with our headers, limits and stop check. On Linux the
// transport is libcurl, driven directly so that the overall deadline and a
// stop request end a request promptly, even while a host name is still being
// looked up (see NameLookup); elsewhere the framework's URL stream, cancelled
// from a watchdog.
namespace HttpAccess
{
    // The maker's web page, named in the User-Agent.
    constexpr const char* kMakerPage = "https://stratolume.audio";

    // "Stratolume/0.1 (+<maker page>)"
    juce::String userAgent();

    // The two extra header lines, each ended by CR LF.
    juce::String headerBlock();

    // A query parameter value percent-encoded: every UTF-8 byte except ASCII
    // letters, digits and - _ . ~ ( ) as %XX with upper-case hex digits.
    juce::String escapeParameter (const juce::String& value);

    // The address as it goes on the wire: juce::URL splits the query at "&"
    // and "=", decodes each part and encodes it again with the rule above.
    juce::String wireAddress (const juce::String& url);

    // Polled while the request runs; true ends it at once as a failure.
    using StopCheck = std::function<bool()>;

    // GET url (with scheme). True when the status was 2xx (or not reported)
    // and a non-empty body of at most maxBodyBytes arrived; out then holds it.
    // After a passed status check out receives the body even when it is empty.
    bool getOnce (const juce::String& url, juce::String& out, const HttpLimits& limits = {},
                  const StopCheck& shouldStop = {});

    // How long a request to a rate-limited service must still wait, given the
    // start of the previous one: 0 once spacingMs have passed, and also when
    // the clock went backwards (the previous start lies in the future).
    juce::int64 spacingWaitMs (juce::int64 nowMs, juce::int64 previousStartMs, int spacingMs);
}
