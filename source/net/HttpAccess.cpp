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

    struct BodySink
    {
        std::string data;
        size_t limit = 0;
        bool tooLarge = false;
    };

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

    struct CurlRequest
    {
        CURL* easy = curl().easy_init();
        CURLM* multi = curl().multi_init();
        curl_slist* headers = nullptr;
        curl_slist* resolved = nullptr;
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

    bool readDestination (const std::string& address, Destination& out)
    {
        CURLU* url = curl().url();
        if (url == nullptr)
            return false;

        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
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

    enum class HopResult
    {
        failed,
        answered,
        redirected
    };

    // One request to one address, following no redirect: the name is looked
    // up by NameLookup (which can be abandoned) and handed to curl as a
    // numeric address, while the address keeps the name for the Host header
    // and the certificate check.
    HopResult transferOnce (const std::string& address, const Destination& destination, double deadline,
                            const HttpLimits& limits, const HttpAccess::StopCheck& shouldStop,
                            std::string& body, long& status, std::string& redirect)
    {
        CurlRequest request;
        if (request.easy == nullptr || request.multi == nullptr)
            return HopResult::failed;

        const auto lookupStart = millisecondsNow();
        const int connectBudgetMs = (int) juce::jmin ((double) limits.connectTimeoutMs, deadline - lookupStart);
        if (connectBudgetMs <= 0)
            return HopResult::failed;

        if (! NameLookup::isNumericAddress (destination.host))
        {
            const auto addresses = NameLookup::resolve (destination.host, connectBudgetMs, shouldStop);
            if (addresses.empty())
                return HopResult::failed;

            std::string entry = destination.host + ":" + std::to_string (destination.port) + ":";
            for (size_t i = 0; i < addresses.size(); ++i)
                entry += (i > 0 ? "," : "") + addresses[i];
            request.resolved = curl().slist_append (nullptr, entry.c_str());
            if (request.resolved == nullptr)
                return HopResult::failed;
        }

        // The lookup took its share of the connection time.
        const auto now = millisecondsNow();
        const long connectLeftMs = juce::jmax (1L, (long) (connectBudgetMs - (now - lookupStart)));
        const long totalLeftMs = (long) (deadline - now);
        if (totalLeftMs <= 0)
            return HopResult::failed;

        BodySink sink;
        sink.limit = limits.maxBodyBytes;

        for (const auto& line : juce::StringArray::fromLines (HttpAccess::headerBlock()))
            if (line.isNotEmpty())
                request.headers = curl().slist_append (request.headers, line.toRawUTF8());

        auto* easy = request.easy;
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
        if (request.resolved != nullptr)
            optionsSet = optionsSet && curl().easy_setopt (easy, CURLOPT_RESOLVE, request.resolved) == CURLE_OK;
        if (limits.trustedCertificatesFile.isNotEmpty())
            optionsSet = optionsSet && curl().easy_setopt (easy, CURLOPT_CAINFO, limits.trustedCertificatesFile.toRawUTF8()) == CURLE_OK;

        if (! optionsSet || curl().multi_add_handle (request.multi, easy) != CURLM_OK)
            return HopResult::failed;
        request.added = true;

        // curl's own time-out is the backstop; this clock also covers the
        // case of a transfer that never gets as far as curl's checks.
        for (;;)
        {
            int running = 0;
            if (curl().multi_perform (request.multi, &running) != CURLM_OK)
                return HopResult::failed;
            if (running == 0)
                break;
            if ((shouldStop && shouldStop()) || millisecondsNow() > deadline)
                return HopResult::failed;
            if (curl().multi_poll (request.multi, nullptr, 0, kPollSliceMs, nullptr) != CURLM_OK)
                return HopResult::failed;
        }

        CURLcode result = CURLE_FAILED_INIT;
        int queued = 0;
        while (auto* message = curl().multi_info_read (request.multi, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                result = message->data.result;

        if (result != CURLE_OK || sink.tooLarge)
            return HopResult::failed;

        curl().easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
        char* location = nullptr;
        if (status >= 300 && status <= 399
            && curl().easy_getinfo (easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
        {
            redirect = location;
            return HopResult::redirected;
        }

        body = std::move (sink.data);
        return HopResult::answered;
    }

    // Redirects are followed here rather than by curl, so that every host
    // on the way is looked up the same abandonable way.
    bool transfer (const juce::String& address, std::string& body, long& status, const HttpLimits& limits,
                   const HttpAccess::StopCheck& shouldStop)
    {
        if (! curl().isLoaded())
            return false;
        const auto deadline = millisecondsNow() + limits.deadlineMs;

        std::string current = address.toStdString();
        for (int redirects = 0;; ++redirects)
        {
            Destination destination;
            if (! readDestination (current, destination))
                return false;

            std::string redirect;
            switch (transferOnce (current, destination, deadline, limits, shouldStop, body, status, redirect))
            {
                case HopResult::failed:
                    return false;
                case HopResult::answered:
                    return true;
                case HopResult::redirected:
                    break;
            }

            if (redirects >= limits.maxRedirects)
                return false;
            current = redirect;
            status = 0;
        }
    }

#else

    bool transfer (const juce::String& address, std::string& body, long& status, const HttpLimits& limits,
                   const HttpAccess::StopCheck& shouldStop)
    {
        juce::WebInputStream stream (juce::URL (address), false);
        stream.withExtraHeaders (HttpAccess::headerBlock())
            .withConnectionTimeout (limits.connectTimeoutMs)
            .withNumRedirectsToFollow (limits.maxRedirects);

        // The stream blocks inside connect and read; the watchdog cancels it
        // when the deadline passes or the caller asks to stop.
        std::atomic<bool> finished { false }, cancelled { false };
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + limits.deadlineMs;
        std::thread watchdog ([&] {
            while (! finished.load())
            {
                if ((shouldStop && shouldStop()) || juce::Time::getMillisecondCounterHiRes() > deadline)
                {
                    cancelled = true;
                    stream.cancel();
                    return;
                }
                juce::Thread::sleep (kPollSliceMs);
            }
        });

        bool ok = stream.connect (nullptr) && ! stream.isError();
        if (ok)
        {
            status = stream.getStatusCode();
            char buffer[8192];
            while (! stream.isExhausted() && ! cancelled.load())
            {
                const int n = stream.read (buffer, (int) sizeof (buffer));
                if (n <= 0)
                    break;
                if (body.size() + (size_t) n > limits.maxBodyBytes)
                {
                    ok = false;
                    break;
                }
                body.append (buffer, (size_t) n);
            }
            ok = ok && ! stream.isError();
        }

        finished = true;
        watchdog.join();
        return ok && ! cancelled.load();
    }

#endif
}

namespace HttpAccess
{
    juce::String userAgent()
    {
        return juce::String ("Stratolume/0.1 (+") + kMakerPage + ")";
    }

    juce::String headerBlock()
    {
        return "User-Agent: " + userAgent() + "\r\nAccept: application/json\r\n";
    }

    juce::String escapeParameter (const juce::String& value)
    {
        return juce::URL::addEscapeChars (value, true, true);
    }

    juce::String wireAddress (const juce::String& url)
    {
        return juce::URL (url).toString (true);
    }

    bool getOnce (const juce::String& url, juce::String& out, const HttpLimits& limits, const StopCheck& shouldStop)
    {
        if (! (url.startsWithIgnoreCase ("http://") || url.startsWithIgnoreCase ("https://")))
            return false;

        std::string body;
        long status = 0;
        if (! transfer (wireAddress (url), body, status, limits, shouldStop))
            return false;

        // 0: the transport reported no status; the answer is taken as it is.
        if (status != 0 && (status < 200 || status > 299))
            return false;

        // Any bytes may arrive; juce::String must only ever see valid UTF-8.
        out = Utf8Text::fromUntrusted (body.data(), body.size());
        return out.isNotEmpty();
    }

    juce::int64 spacingWaitMs (juce::int64 nowMs, juce::int64 previousStartMs, int spacingMs)
    {
        const auto elapsed = nowMs - previousStartMs;
        if (elapsed < 0 || elapsed >= spacingMs)
            return 0;
        return spacingMs - elapsed;
    }
}
