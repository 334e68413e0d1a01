/*
 * Makes short-lived certificate authorities and the server certificates they sign, with GnuTLS,
 * and leaves the results as PEM files. An Authority creates its key and self-signed certificate in
 * its constructor and keeps both in memory, so that issue can sign with them later. Both paths
 * fill in a certificate through describe, add what sets an authority apart from a server, and sign
 * last, because the signature covers the fields set before it. Failures travel as false or null
 * through && chains, which skip the remaining steps.
 */
#include "support/TestCertificates.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <ctime>

namespace
{
    // Shared by all authorities in the process, so that certificates get successive serials. It is
    // a plain int: make certificates from one thread at a time.
    int serialCounter = 1;

    juce::String exportPem (gnutls_x509_crt_t certificate)
    {
        gnutls_datum_t out {};
        if (gnutls_x509_crt_export2 (certificate, GNUTLS_X509_FMT_PEM, &out) != GNUTLS_E_SUCCESS)
            return {};
        // GnuTLS allocated out.data, so the text is copied before gnutls_free releases the buffer.
        juce::String text ((const char*) out.data, (size_t) out.size);
        gnutls_free (out.data);
        return text;
    }

    juce::String exportPem (gnutls_x509_privkey_t key)
    {
        gnutls_datum_t out {};
        if (gnutls_x509_privkey_export2 (key, GNUTLS_X509_FMT_PEM, &out) != GNUTLS_E_SUCCESS)
            return {};
        juce::String text ((const char*) out.data, (size_t) out.size);
        gnutls_free (out.data);
        return text;
    }

    // The caller owns the key and must deinit it; null means there is nothing to release.
    gnutls_x509_privkey_t newKey()
    {
        gnutls_x509_privkey_t key = nullptr;
        if (gnutls_x509_privkey_init (&key) != GNUTLS_E_SUCCESS)
            return nullptr;
        if (gnutls_x509_privkey_generate (key, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS (GNUTLS_ECC_CURVE_SECP256R1), 0) != GNUTLS_E_SUCCESS)
        {
            gnutls_x509_privkey_deinit (key);
            return nullptr;
        }
        return key;
    }

    // The fields every certificate here shares.
    bool describe (gnutls_x509_crt_t certificate, gnutls_x509_privkey_t key, const juce::String& commonName,
                   time_t from, time_t until)
    {
        const int serial = serialCounter++;
        // High byte first: serial 258 becomes the bytes 1, 2.
        const unsigned char serialBytes[] { (unsigned char) (serial >> 8), (unsigned char) serial };
        const auto dn = "CN=" + commonName + ",O=Stratolume tests";
        const char* error = nullptr;
        return gnutls_x509_crt_set_version (certificate, 3) == GNUTLS_E_SUCCESS
               && gnutls_x509_crt_set_serial (certificate, serialBytes, sizeof (serialBytes)) == GNUTLS_E_SUCCESS
               && gnutls_x509_crt_set_activation_time (certificate, from) == GNUTLS_E_SUCCESS
               && gnutls_x509_crt_set_expiration_time (certificate, until) == GNUTLS_E_SUCCESS
               && gnutls_x509_crt_set_dn (certificate, dn.toRawUTF8(), &error) == GNUTLS_E_SUCCESS
               && gnutls_x509_crt_set_key (certificate, key) == GNUTLS_E_SUCCESS;
    }
}

namespace TestCertificates
{
    struct Authority::Keys
    {
        gnutls_x509_privkey_t key = nullptr;
        gnutls_x509_crt_t certificate = nullptr;

        // The constructor can stop early with a handle still null, hence the checks.
        ~Keys()
        {
            if (certificate != nullptr)
                gnutls_x509_crt_deinit (certificate);
            if (key != nullptr)
                gnutls_x509_privkey_deinit (key);
        }
    };

    Authority::Authority (const juce::File& f, const juce::String& name)
        : keys (std::make_unique<Keys>()), folder (f), certificate (f.getChildFile (name + "-authority.pem"))
    {
        keys->key = newKey();
        if (keys->key == nullptr || gnutls_x509_crt_init (&keys->certificate) != GNUTLS_E_SUCCESS)
            return;

        const auto now = std::time (nullptr);
        auto* crt = keys->certificate;
        // The certificate is its own issuer. The 1 marks it as an authority and -1 sets no limit
        // on the chain length. valid turns true only after the whole chain, file write included,
        // has succeeded.
        valid = describe (crt, keys->key, name + " test authority", now - 3600, now + 86400)
                && gnutls_x509_crt_set_basic_constraints (crt, 1, -1) == GNUTLS_E_SUCCESS
                && gnutls_x509_crt_set_key_usage (crt, GNUTLS_KEY_KEY_CERT_SIGN | GNUTLS_KEY_CRL_SIGN) == GNUTLS_E_SUCCESS
                && gnutls_x509_crt_sign2 (crt, crt, keys->key, GNUTLS_DIG_SHA256, 0) == GNUTLS_E_SUCCESS
                && certificate.replaceWithText (exportPem (crt));
    }

    // Defined here because destroying the unique_ptr needs the complete Keys type, which the
    // header only declares.
    Authority::~Authority() = default;

    ServerIdentity Authority::issue (const juce::String& fileName, const juce::StringArray& dnsNames,
                                     bool withLoopbackAddress, bool expired) const
    {
        // The paths are returned even when issuing fails, in which case nothing is written to
        // them.
        ServerIdentity identity { folder.getChildFile (fileName + ".pem"), folder.getChildFile (fileName + "-key.pem") };
        if (! valid)
            return identity;

        auto* key = newKey();
        gnutls_x509_crt_t crt = nullptr;
        const auto now = std::time (nullptr);
        // The first DNS name doubles as the common name. An expired certificate runs from three
        // days ago to one day ago, so its dates are in order and only its end has passed.
        bool ok = key != nullptr && gnutls_x509_crt_init (&crt) == GNUTLS_E_SUCCESS
                  && describe (crt, key, dnsNames.isEmpty() ? juce::String ("server") : dnsNames[0],
                               expired ? now - 3 * 86400 : now - 3600, expired ? now - 86400 : now + 86400)
                  && gnutls_x509_crt_set_basic_constraints (crt, 0, -1) == GNUTLS_E_SUCCESS
                  && gnutls_x509_crt_set_key_usage (crt, GNUTLS_KEY_DIGITAL_SIGNATURE) == GNUTLS_E_SUCCESS
                  && gnutls_x509_crt_set_key_purpose_oid (crt, GNUTLS_KP_TLS_WWW_SERVER, 0) == GNUTLS_E_SUCCESS;

        // GNUTLS_FSAN_APPEND keeps the names already added; without it each call would replace the
        // one before.
        for (const auto& name : dnsNames)
            ok = ok && gnutls_x509_crt_set_subject_alt_name (crt, GNUTLS_SAN_DNSNAME, name.toRawUTF8(), (unsigned) name.getNumBytesAsUTF8(), GNUTLS_FSAN_APPEND) == GNUTLS_E_SUCCESS;
        if (withLoopbackAddress)
        {
            // An address entry holds the four raw bytes, not the dotted text.
            const unsigned char loopback[] { 127, 0, 0, 1 };
            ok = ok && gnutls_x509_crt_set_subject_alt_name (crt, GNUTLS_SAN_IPADDRESS, loopback, sizeof (loopback), GNUTLS_FSAN_APPEND) == GNUTLS_E_SUCCESS;
        }

        ok = ok && gnutls_x509_crt_sign2 (crt, keys->certificate, keys->key, GNUTLS_DIG_SHA256, 0) == GNUTLS_E_SUCCESS;

        if (ok)
        {
            // The chain a server sends: its own certificate, then the authority's.
            identity.certificate.replaceWithText (exportPem (crt) + exportPem (keys->certificate));
            identity.key.replaceWithText (exportPem (key));
        }

        // Reached on success and failure alike; the authority's own handles stay with keys.
        if (crt != nullptr)
            gnutls_x509_crt_deinit (crt);
        if (key != nullptr)
            gnutls_x509_privkey_deinit (key);
        return identity;
    }
}
