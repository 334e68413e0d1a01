#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Certificates made afresh by the tests, so that HTTPS runs over loopback
// against an authority that exists only for one test: nothing is installed
// into the system's store, and the request layer trusts the authority only
// through the file the test hands it.
namespace TestCertificates
{
    // A server's certificate chain and private key, as PEM files.
    struct ServerIdentity
    {
        juce::File certificate;
        juce::File key;
    };

    class Authority
    {
    public:
        // A new authority (a fresh key) whose certificate is written to
        // folder/<name>-authority.pem.
        Authority (const juce::File& folder, const juce::String& name);
        ~Authority();

        bool isValid() const noexcept { return valid; }

        // The authority's certificate: the file a client trusts.
        juce::File certificateFile() const { return certificate; }

        // A server certificate signed by this authority for the DNS names
        // given (and 127.0.0.1 when withLoopbackAddress), valid from about an
        // hour ago for a day, or one that expired yesterday.
        ServerIdentity issue (const juce::String& fileName, const juce::StringArray& dnsNames,
                              bool withLoopbackAddress = true, bool expired = false) const;

    private:
        struct Keys;
        std::unique_ptr<Keys> keys;
        juce::File folder, certificate;
        bool valid = false;
    };
}
