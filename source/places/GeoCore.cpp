/*
 * Pure text helpers and a fixed table that maps a country code to a language; nothing here keeps
 * mutable state. The table lookup upper-cases its argument first, so its rows must have upper-case
 * codes.
 */
#include "places/GeoCore.h"

#include <array>
#include <utility>

namespace GeoCore
{
    std::string asciiUpper (std::string text)
    {
        // Bytes of multi-byte UTF-8 characters lie outside a to z, so accented text passes through
        // intact.
        for (auto& c : text)
            if (c >= 'a' && c <= 'z')
                c = (char) (c - 'a' + 'A');
        return text;
    }

    std::string asciiLower (std::string text)
    {
        for (auto& c : text)
            if (c >= 'A' && c <= 'Z')
                c = (char) (c - 'A' + 'a');
        return text;
    }

    size_t utf8Length (const std::string& text)
    {
        size_t count = 0;
        // Counts the bytes that start a character by skipping continuation bytes (10xxxxxx): C3 A9
        // counts once, for C3. Malformed input is not detected.
        for (const auto c : text)
            if ((static_cast<unsigned char> (c) & 0xC0) != 0x80)
                ++count;
        return count;
    }

    std::string localLanguageForCountry (const std::string& code)
    {
        // The size must equal the number of rows: a missing row would leave null pointers for the
        // comparison below.
        static const std::array<std::pair<const char*, const char*>, 37> kTable { {
            { "JP", "ja" },
            { "KR", "ko" },
            { "CN", "zh" },
            { "TW", "zh" },
            { "HK", "zh" },
            { "MO", "zh" },
            { "TH", "th" },
            { "VN", "vi" },
            { "ID", "id" },
            { "RU", "ru" },
            { "UA", "uk" },
            { "DE", "de" },
            { "AT", "de" },
            { "FR", "fr" },
            { "ES", "es" },
            { "MX", "es" },
            { "AR", "es" },
            { "CL", "es" },
            { "CO", "es" },
            { "PE", "es" },
            { "IT", "it" },
            { "PT", "pt" },
            { "BR", "pt" },
            { "TR", "tr" },
            { "PL", "pl" },
            { "NL", "nl" },
            { "SE", "sv" },
            { "DK", "da" },
            { "FI", "fi" },
            { "CZ", "cs" },
            { "GR", "el" },
            { "HU", "hu" },
            { "RO", "ro" },
            { "IL", "he" },
            { "SA", "ar" },
            { "EG", "ar" },
            { "AE", "ar" },
        } };

        const auto upper = asciiUpper (code);
        // "jp" becomes "JP" and gives "ja"; an empty code matches no row.
        for (const auto& [country, language] : kTable)
            if (upper == country)
                return language;
        return "en";
    }
}
