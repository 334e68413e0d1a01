#include "net/CurlLibrary.h"
#include "net/HttpAccess.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

namespace
{
    bool curlIsInTheProcess()
    {
        for (const auto* name : { "libcurl-gnutls.so.4", "libcurl.so.4" })
            if (dlopen (name, RTLD_NOW | RTLD_NOLOAD) != nullptr)
                return true;
        return false;
    }
}

TEST (CurlLibrary, OpensTheFirstNameThatHasEveryFunction)
{
    const auto missing = CurlLibrary::open ({ "libstratolume-no-such-curl.so.9" });
    EXPECT_FALSE (missing.isLoaded());
    EXPECT_EQ (missing.easy_init, nullptr);

    // A name that is missing and a library that is not curl are passed over.
    const auto found = CurlLibrary::open ({ "libstratolume-no-such-curl.so.9", "libz.so.1", "libcurl-gnutls.so.4" });
    ASSERT_TRUE (found.isLoaded());
    EXPECT_NE (found.multi_poll, nullptr);
    EXPECT_NE (found.free, nullptr);
}

// In a process of its own: a process that loads the code but makes no
// request (a host scanning the plug-in, a render) never loads libcurl and
// the forty libraries behind it; the first request does.
TEST (CurlLibraryDeathTest, OnlyTheFirstRequestLoadsTheLibrary)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            const bool before = curlIsInTheProcess();
            LoopbackServer server;
            server.on ("ipwho", R"({"ok":true})");
            juce::String body;
            const bool answered = HttpAccess::getOnce ("http://127.0.0.1:" + juce::String (server.getPort()) + "/", body);
            const bool after = curlIsInTheProcess();
            std::exit ((before ? 1 : 0) + (answered ? 0 : 2) + (after ? 0 : 4));
        },
        testing::ExitedWithCode (0), "");
}
