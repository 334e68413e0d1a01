#pragma once

#include "support/LoopbackServer.h"
#include "support/TempFolders.h"
#include "support/TestCertificates.h"

#include <juce_core/juce_core.h>

// What the HTTPS tests share: a certificate authority made for one test, in
// a folder of its own that goes with it, and a certificate it signed for
// "localhost" (and 127.0.0.1) for the loopback server to serve.
namespace TlsTestKit
{
    class TrustedLocalhost
    {
    public:
        ~TrustedLocalhost() { folder.deleteRecursively(); }

        bool isValid() const noexcept { return authority.isValid(); }

        // The folder the certificates lie in; a test may keep its own files there.
        const juce::File& getFolder() const noexcept { return folder; }
        const TestCertificates::Authority& getAuthority() const noexcept { return authority; }
        const TestCertificates::ServerIdentity& getLocalhost() const noexcept { return localhost; }

        // The file a client trusts the authority by.
        juce::String trustedFile() const { return authority.certificateFile().getFullPathName(); }

        // Makes the server answer over TLS with the localhost certificate.
        bool serveOn (LoopbackServer& server) const { return server.serveTls (localhost.certificate, localhost.key); }

    private:
        const juce::File folder { TempFolders::createUnique ("stratolume-tls-test-") };
        const TestCertificates::Authority authority { folder, "trusted" };
        const TestCertificates::ServerIdentity localhost = authority.issue ("localhost", { "localhost" });
    };
}
