#pragma once

#include <juce_core/juce_core.h>

// Where one outside service answers. The scheme is chosen per request
// (HTTPS first, or plain HTTP for the one service that only speaks it).
struct Endpoint
{
    juce::String host;
    int port = 0; // 0: the scheme's own port

    // "host" or "host:port", the part of an address between scheme and path.
    juce::String authority() const;
};

// The outside services the weather service talks to. The real hosts are
// named in Endpoints::real() and nowhere else; tests and the tool replace them.
struct Endpoints
{
    Endpoint forecast; // Open-Meteo forecast
    Endpoint ipApi;    // ip-api, plain HTTP only
    Endpoint ipRoot;   // the service that answers at its root path
    Endpoint freeIpApi;
    Endpoint ipapi;
    Endpoint nominatim;

    static Endpoints real();

    // Every service at one host and port (a test server, or a closed port).
    static Endpoints allAt (const juce::String& host, int port);

    // Reads a JSON object whose optional keys "forecast", "ipApi", "ipRoot",
    // "freeIpApi", "ipapi", "nominatim" and "all" each hold "host",
    // "host:port" or {"host": ..., "port": ...}; unnamed services keep their
    // value from base. False with a reason when the object is malformed.
    static bool fromJson (const juce::var& json, const Endpoints& base, Endpoints& out, juce::String& error);

    juce::var toJson() const;
};
