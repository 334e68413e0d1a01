/*
 * Performs a single HTTP GET that a deadline, a size limit or the caller's stop check can cut
 * short. The public entry checks the scheme, has the address rebuilt, runs the transfer and turns
 * the body into text only after an acceptable status. The transfer exists in two forms chosen at
 * compile time, and both return true only when it ended without error, cancellation or too large a
 * body. Nothing is retried here, and the spacing helper only computes a wait that the caller has
 * to observe.
 */
#include "places/HttpAccess.h"

#include "places/Utf8Text.h"

#include <string>

// On Linux the framework's URL streams run on libcurl and bound only the
// connection, so requests are driven through libcurl directly. Elsewhere the
// framework's stream is used, cancelled from a small watchdog thread.
#if JUCE_LINUX || JUCE_BSD
 #define STRATOLUME_HTTP_VIA_CURL 1
 #include <curl/curl.h>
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

    // Gathers the body over many callback calls. curl holds a raw pointer to it, so it must stay
    // in place while the transfer runs.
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
        // Tested before appending, so the stored data never exceeds the limit. With a limit of 100
        // and 90 bytes held, a piece of 10 still fits and one of 11 ends the transfer.
        if (sink.data.size() + length > sink.limit)
        {
            sink.tooLarge = true;
            return 0; // any other count than length makes curl abort the transfer
        }
        sink.data.append (ptr, length);
        return length;
    }

    // The static makes the global set-up run once, even when the first requests start on several
    // threads together.
    void initialiseCurlOnce()
    {
        static const bool initialised = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
        juce::ignoreUnused (initialised);
    }

    // Owns the curl handles of one request, so that each early return in transfer releases them.
    struct CurlRequest
    {
        CURL* easy = curl_easy_init();
        CURLM* multi = curl_multi_init();
        curl_slist* headers = nullptr;
        bool added = false;

        ~CurlRequest()
        {
            // The order matters: the easy handle leaves the multi handle before either is cleaned
            // up, and the header list goes last because curl keeps a pointer to it instead of a
            // copy.
            if (added)
                curl_multi_remove_handle (multi, easy);
            if (easy != nullptr)
                curl_easy_cleanup (easy);
            if (multi != nullptr)
                curl_multi_cleanup (multi);
            if (headers != nullptr)
                curl_slist_free_all (headers);
        }
    };

    bool transfer (const juce::String& address, std::string& body, long& status, const HttpLimits& limits,
                   const HttpAccess::StopCheck& shouldStop)
    {
        initialiseCurlOnce();
        CurlRequest request;
        if (request.easy == nullptr || request.multi == nullptr)
            return false;

        BodySink sink;
        sink.limit = limits.maxBodyBytes;

        // curl wants each header as a line of its own without the line break, so the shared block
        // is split and empty lines are dropped.
        for (const auto& line : juce::StringArray::fromLines (HttpAccess::headerBlock()))
            if (line.isNotEmpty())
                request.headers = curl_slist_append (request.headers, line.toRawUTF8());

        auto* easy = request.easy;
        // The first option refused ends the chain, and the request is not sent. NOSIGNAL keeps
        // curl's time-outs from using signals, which would affect the whole multi-threaded
        // process. The protocol lists keep a redirect from leading to another scheme such as file.
        // MAXFILESIZE_LARGE can refuse a body up front only if its size is announced, so
        // appendBody counts the bytes as well.
        bool optionsSet = curl_easy_setopt (easy, CURLOPT_URL, address.toRawUTF8()) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_HTTPGET, 1L) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, limits.maxRedirects > 0 ? 1L : 0L) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_MAXREDIRS, (long) limits.maxRedirects) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) limits.connectTimeoutMs) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, (long) limits.deadlineMs) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) limits.maxBodyBytes) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_HTTPHEADER, request.headers) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, appendBody) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_WRITEDATA, &sink) == CURLE_OK;

        if (! optionsSet || curl_multi_add_handle (request.multi, easy) != CURLM_OK)
            return false;
        request.added = true;

        // curl's own time-out is the backstop; this clock also covers the
        // case of a transfer that never gets as far as curl's checks.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + limits.deadlineMs;

        for (;;)
        {
            int running = 0;
            if (curl_multi_perform (request.multi, &running) != CURLM_OK)
                return false;
            // Looked at before the stop check, so a transfer that has just finished still counts
            // even if the deadline passes at the same moment.
            if (running == 0)
                break;
            if ((shouldStop && shouldStop()) || juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;
            // Sleeps until there is network activity, but for 25 ms at most, which bounds how late
            // a stop request is noticed.
            if (curl_multi_poll (request.multi, nullptr, 0, kPollSliceMs, nullptr) != CURLM_OK)
                return false;
        }

        // No running transfer means finished, not successful; the outcome is in the message queue.
        // Starting from a failure code makes a missing message count as an error.
        CURLcode result = CURLE_FAILED_INIT;
        int queued = 0;
        while (auto* message = curl_multi_info_read (request.multi, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                result = message->data.result;

        if (result != CURLE_OK || sink.tooLarge)
            return false;

        curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
        body = std::move (sink.data);
        return true;
    }

   #else

    bool transfer (const juce::String& address, std::string& body, long& status, const HttpLimits& limits,
                   const HttpAccess::StopCheck& shouldStop)
    {
        // false keeps the parameters in the address and makes the request a GET.
        juce::WebInputStream stream (juce::URL (address), false);
        stream.withExtraHeaders (HttpAccess::headerBlock())
              .withConnectionTimeout (limits.connectTimeoutMs)
              .withNumRedirectsToFollow (limits.maxRedirects);

        // The stream blocks inside connect and read; the watchdog cancels it
        // when the deadline passes or the caller asks to stop.
        std::atomic<bool> finished { false }, cancelled { false };
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + limits.deadlineMs;
        // The stop check runs on this second thread here, but on the calling thread in the curl
        // form, so it must be callable from either.
        std::thread watchdog ([&]
        {
            while (! finished.load())
            {
                if ((shouldStop && shouldStop()) || juce::Time::getMillisecondCounterHiRes() > deadline)
                {
                    // Set before cancel(), so that a read that returns because of it finds the
                    // flag already true.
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
            // The loop ends in the same way at the end of the data and after a failed read; only
            // the stream's error state tells them apart.
            ok = ok && ! stream.isError();
        }

        // The watchdog uses the stream and the flags by reference, so it has to be joined before
        // they go out of scope. It may be asleep, which can add up to about 25 ms to a request.
        finished = true;
        watchdog.join();
        // A cancellation counts even if the whole body had already been read when it came.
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
        // Escaped as a parameter, so that "&" and "=" lose their meaning; the second true leaves
        // round brackets as they are.
        return juce::URL::addEscapeChars (value, true, true);
    }

    juce::String wireAddress (const juce::String& url)
    {
        // true keeps the query parameters in the rebuilt address.
        return juce::URL (url).toString (true);
    }

    bool getOnce (const juce::String& url, juce::String& out, const HttpLimits& limits, const StopCheck& shouldStop)
    {
        // Refuses any other scheme before the platform's transport sees it.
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
        // An empty body counts as a failure even with status 200. By then out has been
        // overwritten, whereas the earlier failures leave it untouched.
        return out.isNotEmpty();
    }

    juce::int64 spacingWaitMs (juce::int64 nowMs, juce::int64 previousStartMs, int spacingMs)
    {
        const auto elapsed = nowMs - previousStartMs;
        // A negative value means that the clock was set back; waiting on it could take far longer
        // than the spacing. Otherwise, with a start at 10000, now at 10300 and a spacing of 1000,
        // the wait is 700.
        if (elapsed < 0 || elapsed >= spacingMs)
            return 0;
        return spacingMs - elapsed;
    }
}
