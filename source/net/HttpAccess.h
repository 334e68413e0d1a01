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

// Why a request brought no usable answer. Every failure is one of these
// values, so callers can say what happened instead of a vague "offline".
enum class HttpFailure
{
    none,
    stopped,          // the caller asked to stop
    badAddress,       // not an http or https address
    noTransport,      // no HTTP library could be loaded
    nameNotFound,     // the host name does not resolve
    connectFailed,    // refused or unreachable
    timedOut,         // no complete answer within the deadline
    tlsFailed,        // the secure connection could not be set up or verified
    connectionLost,   // closed or reset before the answer was complete
    httpStatus,       // a status outside 200 to 299
    tooLarge,         // a body over the size limit
    redirectRefused,  // a redirect to something other than http or https
    tooManyRedirects, // more redirects than the limit
    emptyBody,        // a 2xx answer without a body
    notJson,          // a body that is not JSON (found by the reader, not here)
    tooDeep,          // JSON nested deeper than the readers allow
    unusable,         // JSON without what the reader needs
    failed            // any other transport error
};

struct HttpResult
{
    HttpFailure failure = HttpFailure::none;
    long status = 0; // the HTTP status of the last answer, when one came

    bool ok() const noexcept { return failure == HttpFailure::none; }
    explicit operator bool() const noexcept { return ok(); }

    // The server was reached and said something (a status, a body), as
    // against a request that never got an answer at all.
    bool serverAnswered() const noexcept;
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

    // The same request, saying why it failed.
    HttpResult fetch (const juce::String& url, juce::String& out, const HttpLimits& limits = {},
                      const StopCheck& shouldStop = {});

    // Of two attempts at one answer (HTTPS, then plain HTTP), the one that
    // says more about why it failed: an answer from the server over none.
    HttpResult moreTelling (const HttpResult& first, const HttpResult& second);

    // A short English account for messages: "no answer within 15 s",
    // "HTTP status 500", "the answer is over 1 MiB"...
    juce::String describe (const HttpResult& result, const HttpLimits& limits = {});

    // How long a request to a rate-limited service must still wait, given the
    // start of the previous one: 0 once spacingMs have passed, and also when
    // the clock went backwards (the previous start lies in the future).
    juce::int64 spacingWaitMs (juce::int64 nowMs, juce::int64 previousStartMs, int spacingMs);
}
