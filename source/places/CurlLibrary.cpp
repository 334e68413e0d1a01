/*
 * Loads libcurl at run time on Linux and BSD and fills a table of function pointers from it. Each
 * file name is tried in turn until one library has every function needed. The shared instance does
 * this once for the process and also initialises curl, so callers should reach curl through it and
 * test isLoaded() first, as a failure yields a default-constructed object.
 */
#include "places/CurlLibrary.h"

#if JUCE_LINUX || JUCE_BSD

#include <dlfcn.h>

namespace
{
    // The pointer type is deduced from the member passed in, so each function is cast to its own
    // signature.
    template <typename Function>
    bool find (void* handle, Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (dlsym (handle, name));
        return function != nullptr;
    }
}

CurlLibrary CurlLibrary::open (std::initializer_list<const char*> fileNames)
{
    for (const auto* fileName : fileNames)
    {
        // Kept to itself (RTLD_LOCAL), so that the host's own curl or TLS
        // library, if any, keeps its symbols.
        void* handle = dlopen (fileName, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            continue;

        CurlLibrary library;
        // The chain stops at the first missing function and leaves later pointers unset, so a
        // partly filled table must not be returned.
        library.loaded = find (handle, library.global_init, "curl_global_init")
                         && find (handle, library.easy_init, "curl_easy_init")
                         && find (handle, library.easy_setopt, "curl_easy_setopt")
                         && find (handle, library.easy_getinfo, "curl_easy_getinfo")
                         && find (handle, library.easy_cleanup, "curl_easy_cleanup")
                         && find (handle, library.multi_init, "curl_multi_init")
                         && find (handle, library.multi_add_handle, "curl_multi_add_handle")
                         && find (handle, library.multi_remove_handle, "curl_multi_remove_handle")
                         && find (handle, library.multi_perform, "curl_multi_perform")
                         && find (handle, library.multi_poll, "curl_multi_poll")
                         && find (handle, library.multi_info_read, "curl_multi_info_read")
                         && find (handle, library.multi_cleanup, "curl_multi_cleanup")
                         && find (handle, library.slist_append, "curl_slist_append")
                         && find (handle, library.slist_free_all, "curl_slist_free_all")
                         && find (handle, library.url, "curl_url") && find (handle, library.url_set, "curl_url_set")
                         && find (handle, library.url_get, "curl_url_get")
                         && find (handle, library.url_cleanup, "curl_url_cleanup")
                         && find (handle, library.free, "curl_free");
        // The handle is not closed on success: the pointers stay valid only while the library
        // remains loaded.
        if (library.loaded)
            return library;

        // Too old a curl (curl_multi_poll came in 7.66): the next name may do.
        dlclose (handle);
    }
    return {};
}

const CurlLibrary& CurlLibrary::shared()
{
    // A local static is initialised once even when several threads arrive together. A failure is
    // remembered too and not tried again.
    static const CurlLibrary library = [] {
        auto opened = open ({ "libcurl-gnutls.so.4", "libcurl.so.4" });
        if (opened.isLoaded() && opened.global_init (CURL_GLOBAL_DEFAULT) != CURLE_OK)
            return CurlLibrary {};
        return opened;
    }();
    return library;
}

#endif
