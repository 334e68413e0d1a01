// JUCE's VST3 hosting, compiled into the test programs only: the shared
// library that the plug-in formats and the tool link is built without it, so
// the shipped plug-in carries no hosting code. This file must stand alone
// (JUCE's module sources expect to be the first thing a translation unit
// includes), and every test file that names juce::VST3PluginFormat is
// compiled with JUCE_PLUGINHOST_VST3 set as well.
#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/utsname.h>

namespace juce
{
    // The hosting code runs some calls on the message thread; the module's
    // own source defines this helper beside it.
    template <typename Callback>
    void callOnMessageThread (Callback&& callback)
    {
        if (MessageManager::getInstance()->existsAndIsLockedByCurrentThread())
        {
            callback();
            return;
        }

        WaitableEvent completionEvent;
        MessageManager::callAsync ([&callback, &completionEvent] {
            callback();
            completionEvent.signal();
        });
        completionEvent.wait();
    }
}

// The hosting code uses the flag cache, which the module's source includes first.
#include <juce_audio_processors/utilities/juce_FlagCache.h>

#include <juce_audio_processors/format_types/juce_VST3PluginFormat.cpp>
