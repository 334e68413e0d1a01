/*
 * Runs a GET request and turns whatever happens into text or a reason for failure. fetch refuses
 * other schemes, hands the address to the platform's transfer, then checks the status and converts
 * the body. Both transfers keep the same terms: one deadline for the whole request, a size limit
 * tested before a chunk is stored, and a stop check asked while it runs. On the curl path,
 * transfer walks the redirects and transferOnce makes each hop. The reason kept in the result is
 * what serverAnswered, moreTelling and describe work from.
 */
#include "net/HttpAccess.h"

#include "net/NameLookup.h"
#include "net/Utf8Text.h"

#include <string>

// On Linux the framework's URL streams run on libcurl and bound only the
// connection, so requests are driven through libcurl directly. Elsewhere the
// framework's stream is used, cancelled from a small watchdog thread.
#if JUCE_LINUX || JUCE_BSD
#define STRATOLUME_HTTP_VIA_CURL 1
#include "net/CurlLibrary.h"

#include <cstdlib>
#else
#define STRATOLUME_HTTP_VIA_CURL 0
#include <atomic>
#include <thread>
#endif

namespace
{
    // How often a running request looks at its stop check and deadline.
    constexpr int kPollSliceMs = 25;

#if STRATOLUME_HTTP_VIA_CURL

    // What appendBody gathers during one hop. tooLarge records why the callback stopped the
    // transfer, as curl itself reports just a write error.
    struct BodySink
    {
        std::string data;
        size_t limit = 0;
        bool tooLarge = false;
    };

    // curl's write callback, called for each chunk of the body. A chunk that would pass the limit
    // is dropped whole: with a limit of 1000 and 900 bytes stored, 100 more still fit, while 200
    // more set tooLarge and leave the 900.
    size_t appendBody (char* ptr, size_t size, size_t count, void* user)
    {
        auto& sink = *static_cast<BodySink*> (user);
        const size_t length = size * count;
        if (sink.data.size() + length > sink.limit)
        {
            sink.tooLarge = true;
            return 0; // any other count than length makes curl abort the transfer
        }
        sink.data.append (ptr, length);
        return length;
    }

    // Opened by the first request; every use below comes after transfer has
    // found it loaded.
    const CurlLibrary& curl()
    {
        return CurlLibrary::shared();
    }

    // Owns all that curl allocates for one hop, so every early return in transferOnce releases it.
    // The order of release matters: the easy handle leaves the multi handle before either is
    // cleaned up, and the lists go last because curl keeps pointers to them, not copies.
    struct CurlRequest
    {
        CURL* easy = curl().easy_init();
        CURLM* multi = curl().multi_init();
        curl_slist* headers = nullptr;
        curl_slist* resolved = nullptr;
        // Set once the multi handle has accepted the easy one, so that a hop given up earlier does
        // not remove what was never added.
        bool added = false;

        ~CurlRequest()
        {
            if (added)
                curl().multi_remove_handle (multi, easy);
            if (easy != nullptr)
                curl().easy_cleanup (easy);
            if (multi != nullptr)
                curl().multi_cleanup (multi);
            if (headers != nullptr)
                curl().slist_free_all (headers);
            if (resolved != nullptr)
                curl().slist_free_all (resolved);
        }
    };

    // Where one hop of a request goes: the host as written in the address
    // and the port, the scheme's own when none is written.
    struct Destination
    {
        std::string scheme, host;
        long port = 0;
    };

    // Splits an address with curl's own parser, so the name looked up is the one curl will read
    // from the same address. False for an address without a scheme, a scheme other than http and
    // https, an empty host or port 0.
    bool readDestination (const std::string& address, Destination& out)
    {
        CURLU* url = curl().url();
        if (url == nullptr)
            return false;

        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        // CURLU_DEFAULT_PORT fills in the port when none is written, 443 for https, as the lookup
        // entry built from it needs a number.
        const bool ok = curl().url_set (url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK
                        && curl().url_get (url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
                        && curl().url_get (url, CURLUPART_HOST, &host, 0) == CURLUE_OK
                        && curl().url_get (url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK;
        if (ok)
        {
            out.scheme = juce::String (scheme).toLowerCase().toStdString();
            out.host = host;
            out.port = std::strtol (port, nullptr, 10);
        }
        // curl allocated these strings, so curl must free them; curl_free accepts null, which
        // covers a parse that stopped halfway.
        curl().free (scheme);
        curl().free (host);
        curl().free (port);
        curl().url_cleanup (url);
        return ok && (out.scheme == "http" || out.scheme == "https") && ! out.host.empty() && out.port > 0;
    }

    double millisecondsNow()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    // How one hop ended. answered says nothing about success: a 404 is answered too, and fetch
    // judges the status.
    enum class HopResult
    {
        failed,
        answered,
        redirected
    };

    // What a finished transfer's curl code says went wrong.
    HttpFailure failureOf (CURLcode code)
    {
        // Over the number: curl has about a hundred codes, and every one not
        // named here is a plain failure.
        switch ((int) code)
        {
            case CURLE_COULDNT_RESOLVE_HOST: return HttpFailure::nameNotFound;
            case CURLE_COULDNT_CONNECT: return HttpFailure::connectFailed;
            case CURLE_OPERATION_TIMEDOUT: return HttpFailure::timedOut;
            // Comes from CURLOPT_MAXFILESIZE_LARGE, for instance when the announced length is over
            // the limit. A body stopped by appendBody is recognised by tooLarge before this
            // function is asked.
            case CURLE_FILESIZE_EXCEEDED: return HttpFailure::tooLarge;
            case CURLE_SSL_CONNECT_ERROR:
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CERTPROBLEM:
            case CURLE_SSL_CIPHER:
            case CURLE_SSL_CACERT_BADFILE:
            case CURLE_SSL_ISSUER_ERROR:
            case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            case CURLE_SSL_INVALIDCERTSTATUS:
            case CURLE_SSL_ENGINE_INITFAILED: return HttpFailure::tlsFailed;
            case CURLE_GOT_NOTHING:
            case CURLE_RECV_ERROR:
            case CURLE_SEND_ERROR:
            case CURLE_PARTIAL_FILE:
            case CURLE_HTTP2:
            case CURLE_HTTP2_STREAM:
            case CURLE_WEIRD_SERVER_REPLY: return HttpFailure::connectionLost;
            default: return HttpFailure::failed;
        }
    }

    // One request to one address, following no redirect: the name is looked
    // up by NameLookup (which can be abandoned) and handed to curl as a
    // numeric address, while the address keeps the name for the Host header
    // and the certificate check.
    HopResult transferOnce (const std::string& address, const Destination& destination, double deadline,
                            const HttpLimits& limits, const HttpAccess::StopCheck& shouldStop,
                            std::string& body, long& status, std::string& redirect, HttpFailure& why)
    {
        const auto fail = [&why] (HttpFailure reason) {
            why = reason;
            return HopResult::failed;
        };

        CurlRequest request;
        if (request.easy == nullptr || request.multi == nullptr)
            return fail (HttpFailure::failed);

        const auto lookupStart = millisecondsNow();
        // The smaller of the connection limit and the time left: with a limit of 10000 ms and 4000
        // ms to the deadline it is 4000. After slow redirects it can be zero or less, which ends
        // the hop here.
        const int connectBudgetMs = (int) juce::jmin ((double) limits.connectTimeoutMs, deadline - lookupStart);
        if (connectBudgetMs <= 0)
            return fail (HttpFailure::timedOut);

        if (! NameLookup::isNumericAddress (destination.host))
        {
            const auto addresses = NameLookup::resolve (destination.host, connectBudgetMs, shouldStop);
            if (addresses.empty())
            {
                // An empty list does not say why, so the causes are told apart here, the caller's
                // own stop first.
                if (shouldStop && shouldStop())
                    return fail (HttpFailure::stopped);
                // A resolver that used up the time said nothing; one that
                // answered quickly said the name does not exist.
                const bool gaveUp = millisecondsNow() - lookupStart >= connectBudgetMs - kPollSliceMs
                                    || NameLookup::unansweredLookups() > 0;
                // With a budget of 5000 ms, an empty result after 4975 ms or later counts as a
                // time-out, one poll slice being allowed as slack. So does an earlier one while
                // the count of unanswered lookups is above zero.
                return fail (gaveUp ? HttpFailure::timedOut : HttpFailure::nameNotFound);
            }

            // CURLOPT_RESOLVE takes "host:port:address,address". Host and port must match those in
            // the address, or curl would ignore the entry and look the name up itself.
            std::string entry = destination.host + ":" + std::to_string (destination.port) + ":";
            for (size_t i = 0; i < addresses.size(); ++i)
                entry += (i > 0 ? "," : "") + addresses[i];
            // slist_append copies the text, so entry may go out of scope.
            request.resolved = curl().slist_append (nullptr, entry.c_str());
            if (request.resolved == nullptr)
                return fail (HttpFailure::failed);
        }

        // The lookup took its share of the connection time.
        const auto now = millisecondsNow();
        // A budget of 5000 ms less a lookup of 1200 ms leaves 3800 to connect. Never below 1,
        // because curl reads 0 as its own default, which is far longer.
        const long connectLeftMs = juce::jmax (1L, (long) (connectBudgetMs - (now - lookupStart)));
        const long totalLeftMs = (long) (deadline - now);
        // A remainder under 1 ms is cut to 0, which curl would take as no time limit at all, so
        // the hop ends here instead.
        if (totalLeftMs <= 0)
            return fail (HttpFailure::timedOut);

        BodySink sink;
        sink.limit = limits.maxBodyBytes;

        // curl wants each header as a list entry without its line end, so the block is split and
        // the empty last line skipped.
        for (const auto& line : juce::StringArray::fromLines (HttpAccess::headerBlock()))
            if (line.isNotEmpty())
                request.headers = curl().slist_append (request.headers, line.toRawUTF8());

        auto* easy = request.easy;
        // The chain ends at the first option refused, for example one the loaded curl does not
        // know, and the hop then fails instead of running without that limit. NOSIGNAL keeps curl
        // from using signals, which would concern the whole process. curl copies the address text,
        // but holds on to the header list and the sink by pointer, so both must outlast the loop
        // below.
        bool optionsSet = curl().easy_setopt (easy, CURLOPT_URL, address.c_str()) == CURLE_OK
                          && curl().easy_setopt (easy, CURLOPT_HTTPGET, 1L) == CURLE_OK
                          && curl().easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
                          // Should curl still look a name up itself (a proxy's), leaving
                          // must not wait for its resolver thread.
                          && curl().easy_setopt (easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK
                          && curl().easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
                          && curl().easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
                          && curl().easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, connectLeftMs) == CURLE_OK
                          && curl().easy_setopt (easy, CURLOPT_TIMEOUT_MS, totalLeftMs) == CURLE_OK
                          && curl().easy_setopt (easy, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) limits.maxBodyBytes) == CURLE_OK
                          && curl().easy_setopt (easy, CURLOPT_HTTPHEADER, request.headers) == CURLE_OK
                          && curl().easy_setopt (easy, CURLOPT_WRITEFUNCTION, appendBody) == CURLE_OK
                          && curl().easy_setopt (easy, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
        // Absent for a numeric host, which needs no lookup.
        if (request.resolved != nullptr)
            optionsSet = optionsSet && curl().easy_setopt (easy, CURLOPT_RESOLVE, request.resolved) == CURLE_OK;
        // When no file is named, curl keeps its default certificates.
        if (limits.trustedCertificatesFile.isNotEmpty())
            optionsSet = optionsSet && curl().easy_setopt (easy, CURLOPT_CAINFO, limits.trustedCertificatesFile.toRawUTF8()) == CURLE_OK;

        if (! optionsSet || curl().multi_add_handle (request.multi, easy) != CURLM_OK)
            return fail (HttpFailure::failed);
        request.added = true;

        // curl's own time-out is the backstop; this clock also covers the
        // case of a transfer that never gets as far as curl's checks.
        for (;;)
        {
            int running = 0;
            if (curl().multi_perform (request.multi, &running) != CURLM_OK)
                return fail (HttpFailure::failed);
            // A failed transfer also stops running, so 0 says only that it is over; how it ended
            // is read from the messages below.
            if (running == 0)
                break;
            // Asked before the clock is read, so a request both stopped and late is reported as
            // stopped.
            if (shouldStop && shouldStop())
                return fail (HttpFailure::stopped);
            if (millisecondsNow() > deadline)
                return fail (HttpFailure::timedOut);
            // Returns early when the socket has something to do, else after one slice, so a stop
            // or the deadline is noticed without spinning.
            if (curl().multi_poll (request.multi, nullptr, 0, kPollSliceMs, nullptr) != CURLM_OK)
                return fail (HttpFailure::failed);
        }

        // Counts as a failure until a finished message for this handle brings the real code.
        CURLcode result = CURLE_FAILED_INIT;
        int queued = 0;
        while (auto* message = curl().multi_info_read (request.multi, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                result = message->data.result;

        // The status line may have come before the failure; it is kept for
        // the message either way.
        curl().easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
        // Must come before the curl code is looked at: the refused chunk appears there as a write
        // error, which failureOf would turn into a plain failure.
        if (sink.tooLarge)
            return fail (HttpFailure::tooLarge);
        if (result != CURLE_OK)
            return fail (failureOf (result));

        // With following switched off, curl still reports where the redirect leads, as an absolute
        // address. The text belongs to the easy handle, so it is copied before request is
        // destroyed. A 3xx without a target, such as a 304, counts as answered.
        char* location = nullptr;
        if (status >= 300 && status <= 399
            && curl().easy_getinfo (easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
        {
            redirect = location;
            return HopResult::redirected;
        }

        // Filled just here, so a failed or redirected hop leaves nothing in body.
        body = std::move (sink.data);
        return HopResult::answered;
    }

    // Redirects are followed here rather than by curl, so that every host
    // on the way is looked up the same abandonable way.
    HttpFailure transfer (const juce::String& address, std::string& body, long& status, const HttpLimits& limits,
                          const HttpAccess::StopCheck& shouldStop)
    {
        // Must come first: without a library the function pointers are null, and CurlRequest calls
        // two of them while it is being constructed.
        if (! curl().isLoaded())
            return HttpFailure::noTransport;
        // Set once for the whole chain, so redirects do not extend it.
        const auto deadline = millisecondsNow() + limits.deadlineMs;

        std::string current = address.toStdString();
        for (int redirects = 0;; ++redirects)
        {
            Destination destination;
            // The first address is the caller's; any later one came from a server, hence the
            // different reason.
            if (! readDestination (current, destination))
                return redirects == 0 ? HttpFailure::badAddress : HttpFailure::redirectRefused;

            std::string redirect;
            HttpFailure why = HttpFailure::failed;
            switch (transferOnce (current, destination, deadline, limits, shouldStop, body, status, redirect, why))
            {
                case HopResult::failed:
                    return why;
                case HopResult::answered:
                    return HttpFailure::none;
                case HopResult::redirected:
                    break;
            }

            // With maxRedirects at 3 the third redirect is followed and the fourth ends the
            // request; with 0 the first one does.
            if (redirects >= limits.maxRedirects)
                return HttpFailure::tooManyRedirects;
            current = redirect;
            // Otherwise a next hop that fails during its lookup would be reported with the status
            // of the redirect before it.
            status = 0;
        }
    }

#else

    // Reads the blocking stream on the caller's thread while a second thread keeps the time. The
    // watchdog uses this function's locals by reference, so no return may be placed between its
    // start and the join.
    HttpFailure transfer (const juce::String& address, std::string& body, long& status, const HttpLimits& limits,
                          const HttpAccess::StopCheck& shouldStop)
    {
        juce::WebInputStream stream (juce::URL (address), false);
        stream.withExtraHeaders (HttpAccess::headerBlock())
            .withConnectionTimeout (limits.connectTimeoutMs)
            .withNumRedirectsToFollow (limits.maxRedirects);

        // The stream blocks inside connect and read; the watchdog cancels it
        // when the deadline passes or the caller asks to stop.
        std::atomic<bool> finished { false }, cancelled { false }, stopped { false };
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + limits.deadlineMs;
        std::thread watchdog ([&] {
            while (! finished.load())
            {
                // Runs on the watchdog's thread, so shouldStop must allow being called beside the
                // caller's code. It is asked once a round, and that one answer decides both
                // whether to cancel and which reason is given.
                const bool stopAsked = shouldStop && shouldStop();
                if (stopAsked || juce::Time::getMillisecondCounterHiRes() > deadline)
                {
                    stopped = stopAsked;
                    cancelled = true;
                    stream.cancel();
                    return;
                }
                // The watchdog sees finished only after this sleep, so a completed request may
                // wait up to about one slice in the join.
                juce::Thread::sleep (kPollSliceMs);
            }
        });

        HttpFailure why = HttpFailure::none;
        if (! stream.connect (nullptr) || stream.isError())
            why = HttpFailure::connectFailed;
        else
        {
            status = stream.getStatusCode();
            char buffer[8192];
            while (! stream.isExhausted() && ! cancelled.load())
            {
                const int n = stream.read (buffer, (int) sizeof (buffer));
                // Covers the end of the body as well as an error; isError tells them apart after
                // the loop.
                if (n <= 0)
                    break;
                // Tested before appending, so body never grows past the limit.
                if (body.size() + (size_t) n > limits.maxBodyBytes)
                {
                    why = HttpFailure::tooLarge;
                    break;
                }
                body.append (buffer, (size_t) n);
            }
            if (why == HttpFailure::none && stream.isError())
                why = HttpFailure::connectionLost;
        }

        // Must precede the join, or the watchdog would go on until the deadline or a stop and hold
        // the caller that long.
        finished = true;
        watchdog.join();
        // A cancelled stream looks like a failed connection or a lost one, so the watchdog's
        // reason replaces whatever was concluded above.
        if (cancelled.load())
            return stopped.load() ? HttpFailure::stopped : HttpFailure::timedOut;
        return why;
    }

#endif

    // "1 MiB", "64 KiB" or "100 bytes".
    juce::String sizeText (size_t bytes)
    {
        // A unit is used only when it divides the size exactly: 2048 gives "2 KiB", while 1536
        // stays "1536 bytes".
        if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
            return juce::String ((juce::int64) (bytes >> 20)) + " MiB";
        if (bytes >= 1024 && bytes % 1024 == 0)
            return juce::String ((juce::int64) (bytes >> 10)) + " KiB";
        return juce::String ((juce::int64) bytes) + " bytes";
    }
}

// Tells failures that came with an answer from those where none was completed or no request was
// made. Success is false here as well, so callers must ask ok() for that.
bool HttpResult::serverAnswered() const noexcept
{
    switch (failure)
    {
        case HttpFailure::httpStatus:
        case HttpFailure::tooLarge:
        case HttpFailure::redirectRefused:
        case HttpFailure::tooManyRedirects:
        case HttpFailure::emptyBody:
        case HttpFailure::notJson:
        case HttpFailure::tooDeep:
        case HttpFailure::unusable: return true;
        case HttpFailure::none:
        case HttpFailure::stopped:
        case HttpFailure::badAddress:
        case HttpFailure::noTransport:
        case HttpFailure::nameNotFound:
        case HttpFailure::connectFailed:
        case HttpFailure::timedOut:
        case HttpFailure::tlsFailed:
        case HttpFailure::connectionLost:
        case HttpFailure::failed: return false;
    }
    // Reached only by a value outside the cases above. With no default label, compilers can warn
    // about an enumerator that is not listed.
    return false;
}

namespace HttpAccess
{
    juce::String userAgent()
    {
        return juce::String ("Stratolume/0.1 (+") + kMakerPage + ")";
    }

    // Used by both transports: the stream takes the block whole, while transferOnce splits it at
    // the line ends.
    juce::String headerBlock()
    {
        return "User-Agent: " + userAgent() + "\r\nAccept: application/json\r\n";
    }

    juce::String escapeParameter (const juce::String& value)
    {
        // The first flag escapes for a parameter, so "&" or "=" inside a value cannot end it; the
        // second leaves round brackets as they are.
        return juce::URL::addEscapeChars (value, true, true);
    }

    juce::String wireAddress (const juce::String& url)
    {
        // true keeps the query parameters in the address.
        return juce::URL (url).toString (true);
    }

    bool getOnce (const juce::String& url, juce::String& out, const HttpLimits& limits, const StopCheck& shouldStop)
    {
        return fetch (url, out, limits, shouldStop).ok();
    }

    // out is written only after the status has been accepted, so an earlier failure leaves the
    // caller's text as it was. An empty body does overwrite it, with empty text.
    HttpResult fetch (const juce::String& url, juce::String& out, const HttpLimits& limits, const StopCheck& shouldStop)
    {
        HttpResult result;
        if (! (url.startsWithIgnoreCase ("http://") || url.startsWithIgnoreCase ("https://")))
        {
            result.failure = HttpFailure::badAddress;
            return result;
        }

        std::string body;
        result.failure = transfer (wireAddress (url), body, result.status, limits, shouldStop);
        if (! result.ok())
            return result;

        // 0: the transport reported no status; the answer is taken as it is.
        if (result.status != 0 && (result.status < 200 || result.status > 299))
        {
            // The status stays in the result for describe, which gives "HTTP status 404" for a
            // 404.
            result.failure = HttpFailure::httpStatus;
            return result;
        }

        // Any bytes may arrive; juce::String must only ever see valid UTF-8.
        out = Utf8Text::fromUntrusted (body.data(), body.size());
        if (out.isEmpty())
            result.failure = HttpFailure::emptyBody;
        return result;
    }

    // Chooses which of two attempts to report. The first is kept only if its server answered and
    // the second failed without an answer: a 503 followed by a time-out keeps the 503, while a 503
    // followed by success gives the success.
    HttpResult moreTelling (const HttpResult& first, const HttpResult& second)
    {
        if (first.serverAnswered() && ! second.ok() && ! second.serverAnswered())
            return first;
        return second;
    }

    juce::String describe (const HttpResult& result, const HttpLimits& limits)
    {
        // Rounded to the nearest second and at least 1: 2400 ms reads 2, 2500 reads 3 and 400
        // reads 1.
        const auto seconds = juce::String (juce::jmax (1, (limits.deadlineMs + 500) / 1000));
        switch (result.failure)
        {
            case HttpFailure::none: return "answered";
            case HttpFailure::stopped: return "stopped before an answer came";
            case HttpFailure::badAddress: return "not an http or https address";
            case HttpFailure::noTransport: return "no HTTP library (libcurl) could be loaded";
            case HttpFailure::nameNotFound: return "the host name was not found";
            case HttpFailure::connectFailed: return "no connection (refused or unreachable)";
            case HttpFailure::timedOut: return "no answer within " + seconds + " s";
            case HttpFailure::tlsFailed: return "the secure connection failed";
            case HttpFailure::connectionLost: return "the connection was lost before the answer was complete";
            case HttpFailure::httpStatus: return "HTTP status " + juce::String ((int) result.status);
            case HttpFailure::tooLarge: return "the answer is larger than " + sizeText (limits.maxBodyBytes);
            case HttpFailure::redirectRefused: return "a redirect to a non-HTTP address was refused";
            case HttpFailure::tooManyRedirects: return "more than " + juce::String (limits.maxRedirects) + " redirects";
            case HttpFailure::emptyBody: return "an empty answer";
            case HttpFailure::notJson: return "the answer is not JSON";
            case HttpFailure::tooDeep: return "the answer is nested too deeply";
            case HttpFailure::unusable: return "the answer lacks the expected data";
            case HttpFailure::failed:
            default: return "the request failed";
        }
    }

    // How long to wait before the next start: 300 ms after the last one, with a spacing of 1000,
    // it is 700. A previous start later than now, as after a clock set back, gives 0 rather than a
    // wait longer than the spacing.
    juce::int64 spacingWaitMs (juce::int64 nowMs, juce::int64 previousStartMs, int spacingMs)
    {
        const auto elapsed = nowMs - previousStartMs;
        if (elapsed < 0 || elapsed >= spacingMs)
            return 0;
        return spacingMs - elapsed;
    }
}
