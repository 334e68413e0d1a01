/* A name resolver that never answers, for tests only: preloaded
   (LD_PRELOAD) into a test process, it replaces getaddrinfo.

   STRATOLUME_RESOLVER_MODE   "hang": the listed names block for ever
                              "fail": the listed names fail at once (EAI_NONAME)
                              anything else: every name resolves as usual
   STRATOLUME_RESOLVER_HOSTS  comma-separated names; "*" lists every name
                              that is not a numeric address
   STRATOLUME_RESOLVER_HANG_MS  optional: "hang" ends after this many ms with
                              EAI_AGAIN, as a resolver that times out at last

   Numeric addresses and names not listed go to the real getaddrinfo, so a
   process under the shim still reaches its loopback servers. */

#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

typedef int (*GetAddrInfo) (const char*, const char*, const struct addrinfo*, struct addrinfo**);

static GetAddrInfo realGetAddrInfo = NULL;

/* Looked up once at load, before any thread of the process can call in. */
__attribute__ ((constructor)) static void findRealGetAddrInfo (void)
{
    /* ISO C has no cast from an object pointer to a function pointer;
       POSIX guarantees the bits of dlsym's answer are the function's. */
    void* found = dlsym (RTLD_NEXT, "getaddrinfo");
    memcpy (&realGetAddrInfo, &found, sizeof (found));
}

static int isNumericAddress (const char* node)
{
    unsigned char buffer[sizeof (struct in6_addr)];
    return inet_pton (AF_INET, node, buffer) == 1 || inet_pton (AF_INET6, node, buffer) == 1;
}

static int isListed (const char* node)
{
    const char* hosts = getenv ("STRATOLUME_RESOLVER_HOSTS");
    if (hosts == NULL || node == NULL || isNumericAddress (node))
        return 0;

    const size_t nodeLength = strlen (node);
    const char* entry = hosts;
    while (*entry != '\0')
    {
        const char* end = strchr (entry, ',');
        const size_t length = end != NULL ? (size_t) (end - entry) : strlen (entry);
        if ((length == 1 && entry[0] == '*')
            || (length == nodeLength && strncasecmp (entry, node, length) == 0))
            return 1;
        if (end == NULL)
            break;
        entry = end + 1;
    }
    return 0;
}

int getaddrinfo (const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result)
{
    const char* mode = getenv ("STRATOLUME_RESOLVER_MODE");
    if (mode != NULL && isListed (node))
    {
        if (strcmp (mode, "hang") == 0)
        {
            const char* limit = getenv ("STRATOLUME_RESOLVER_HANG_MS");
            if (limit == NULL)
                for (;;)
                    pause(); /* no signal the tests send ends this: a resolver that never answers */

            const long ms = atol (limit);
            struct timespec left = { ms / 1000, (ms % 1000) * 1000000L };
            while (nanosleep (&left, &left) != 0)
            {
            }
            return EAI_AGAIN;
        }
        if (strcmp (mode, "fail") == 0)
            return EAI_NONAME;
    }

    return realGetAddrInfo != NULL ? realGetAddrInfo (node, service, hints, result) : EAI_SYSTEM;
}
