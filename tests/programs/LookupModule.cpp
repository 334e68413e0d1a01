// The name lookup alone, built into a small module of its own that a test
// process loads and unloads (see LookupModuleHostMain.cpp). Unlike the
// plug-in, this module is built so that nothing but the lookup's own care
// keeps it loaded after it is closed.

#include "net/NameLookup.h"

// Looks host up, giving up after timeoutMs; 1 when addresses came back.
extern "C" __attribute__ ((visibility ("default"))) int stratolume_look_up (const char* host, int timeoutMs)
{
    return NameLookup::resolve (host, timeoutMs).empty() ? 0 : 1;
}
