#pragma once

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD

#include <curl/curl.h>

#include <initializer_list>

// libcurl, opened when the first request needs it rather than linked. Linked,
// it and the forty libraries it brings (TLS, Kerberos, LDAP...) would load
// into every process that loads the plug-in, including a host that only
// scans it and the tool rendering a file, and cost each of them some
// milliseconds and their symbols in its namespace. The library is opened with
// its symbols kept to itself and never closed: curl's global state lives as
// long as the process.
struct CurlLibrary
{
    decltype (&::curl_global_init) global_init = nullptr;
    decltype (&::curl_easy_init) easy_init = nullptr;
    decltype (&::curl_easy_setopt) easy_setopt = nullptr;
    decltype (&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype (&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype (&::curl_multi_init) multi_init = nullptr;
    decltype (&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype (&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype (&::curl_multi_perform) multi_perform = nullptr;
    decltype (&::curl_multi_poll) multi_poll = nullptr;
    decltype (&::curl_multi_info_read) multi_info_read = nullptr;
    decltype (&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype (&::curl_slist_append) slist_append = nullptr;
    decltype (&::curl_slist_free_all) slist_free_all = nullptr;
    decltype (&::curl_url) url = nullptr;
    decltype (&::curl_url_set) url_set = nullptr;
    decltype (&::curl_url_get) url_get = nullptr;
    decltype (&::curl_url_cleanup) url_cleanup = nullptr;
    decltype (&::curl_free) free = nullptr;

    // True when the library opened and every function above was found; when
    // false, all of them are null.
    bool isLoaded() const { return loaded; }

    // The first of these files that opens and has every function.
    static CurlLibrary open (std::initializer_list<const char*> fileNames);

    // The process's copy, opened and initialised on first use (from any
    // thread): Debian's GnuTLS build, the one the project builds against,
    // else the OpenSSL build.
    static const CurlLibrary& shared();

private:
    bool loaded = false;
};

#endif
