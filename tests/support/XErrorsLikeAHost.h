#pragma once

#include <dlfcn.h>

// A plug-in's host installs an X error handler; JUCE installs one only in its
// own applications. Without one, Xlib ends the process on the first harmless
// error (a virtual X server without a window manager lacks some
// window-manager atoms), so test and benchmark programs that open windows
// install one the way a host would.
inline void behaveLikeAHostForXErrors()
{
    static const bool installed = [] {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
            if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
        return true;
    }();
    (void) installed;
}
