#include "net/CurlLibrary.h"

#if JUCE_LINUX || JUCE_BSD

#include <dlfcn.h>

namespace
{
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
        // Each member is curl's function of the same name after "curl_".
#define STRATOLUME_FIND(name) find (handle, library.name, "curl_" #name)
        library.loaded = STRATOLUME_FIND (global_init) && STRATOLUME_FIND (easy_init) && STRATOLUME_FIND (easy_setopt)
                         && STRATOLUME_FIND (easy_getinfo) && STRATOLUME_FIND (easy_cleanup) && STRATOLUME_FIND (multi_init)
                         && STRATOLUME_FIND (multi_add_handle) && STRATOLUME_FIND (multi_remove_handle)
                         && STRATOLUME_FIND (multi_perform) && STRATOLUME_FIND (multi_poll) && STRATOLUME_FIND (multi_info_read)
                         && STRATOLUME_FIND (multi_cleanup) && STRATOLUME_FIND (slist_append) && STRATOLUME_FIND (slist_free_all)
                         && STRATOLUME_FIND (url) && STRATOLUME_FIND (url_set) && STRATOLUME_FIND (url_get)
                         && STRATOLUME_FIND (url_cleanup) && STRATOLUME_FIND (free);
#undef STRATOLUME_FIND
        if (library.loaded)
            return library;

        // Too old a curl (curl_multi_poll came in 7.66): the next name may do.
        dlclose (handle);
    }
    return {};
}

const CurlLibrary& CurlLibrary::shared()
{
    static const CurlLibrary library = [] {
        auto opened = open ({ "libcurl-gnutls.so.4", "libcurl.so.4" });
        if (opened.isLoaded() && opened.global_init (CURL_GLOBAL_DEFAULT) != CURLE_OK)
            return CurlLibrary {};
        return opened;
    }();
    return library;
}

#endif
