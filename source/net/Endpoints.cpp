/*
 * Supplies the hosts that requests go to and converts them to and from JSON. A set being read
 * starts as a copy of the base, is replaced as a whole by "all" and then entry by entry, so a
 * named service wins over "all" wherever it stands in the object. The caller's set is assigned
 * after the last entry has passed. toJson writes the object form, which fromJson can read back.
 */
#include "net/Endpoints.h"

#include "net/JsonReaders.h"

namespace
{
    // A host name or address without scheme, path, user part or spaces, so a
    // value read from a file cannot steer a request elsewhere than to a host.
    bool isPlainHost (const juce::String& host)
    {
        return host.isNotEmpty() && host.length() <= 253
               && host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_");
    }

    // Fills a local endpoint and assigns out once host and port have passed, so on failure out is
    // unchanged and error holds the reason.
    bool readEndpoint (const juce::var& value, Endpoint& out, juce::String& error)
    {
        Endpoint e;
        if (value.isString())
        {
            const auto text = value.toString().trim();
            // The last colon splits off the port: "localhost:8080" gives "localhost" and 8080. If
            // the host part still holds a colon, isPlainHost refuses it.
            const auto colon = text.lastIndexOfChar (':');
            e.host = colon >= 0 ? text.substring (0, colon) : text;
            if (colon >= 0)
            {
                const auto portText = text.substring (colon + 1);
                if (! portText.containsOnly ("0123456789") || portText.isEmpty())
                {
                    error = "bad port in '" + text + "'";
                    return false;
                }
                e.port = portText.getIntValue();
            }
        }
        else if (JsonReaders::isObject (value))
        {
            e.host = value["host"].toString().trim();
            const auto& port = value["port"];
            // A missing port is void and stays 0. A port in quotes is refused here, although the
            // text form reads its port from digits.
            if (! port.isVoid())
            {
                if (! (port.isInt() || port.isInt64() || port.isDouble()))
                {
                    error = "port of '" + e.host + "' is not a number";
                    return false;
                }
                e.port = (int) port;
            }
        }
        else
        {
            error = "an endpoint is a \"host[:port]\" text or an object with host and port";
            return false;
        }

        if (! isPlainHost (e.host))
        {
            error = "'" + e.host + "' is not a host name";
            return false;
        }
        if (e.port < 0 || e.port > 65535)
        {
            error = "port " + juce::String (e.port) + " is out of range";
            return false;
        }
        out = e;
        return true;
    }

    juce::var endpointJson (const Endpoint& e)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("host", e.host);
        object->setProperty ("port", e.port);
        return juce::var (object);
    }
}

juce::String Endpoint::authority() const
{
    // Port 0 is left out, so that the scheme's own port applies.
    return port > 0 ? host + ":" + juce::String (port) : host;
}

Endpoints Endpoints::real()
{
    Endpoints e;
    e.forecast = { "api.open-meteo.com", 0 };
    e.ipApi = { "ip-api.com", 0 };
    e.ipRoot = { "ipwho.is", 0 };
    e.freeIpApi = { "free.freeipapi.com", 0 };
    e.ipapi = { "ipapi.co", 0 };
    e.nominatim = { "nominatim.openstreetmap.org", 0 };
    return e;
}

Endpoints Endpoints::allAt (const juce::String& host, int port)
{
    const Endpoint e { host, port };
    // One entry for each member; a service added to the struct but not here would be left with an
    // empty host.
    return { e, e, e, e, e, e };
}

bool Endpoints::fromJson (const juce::var& json, const Endpoints& base, Endpoints& out, juce::String& error)
{
    if (! JsonReaders::isObject (json))
    {
        error = "the endpoints file must hold one JSON object";
        return false;
    }

    // A copy, so base and out may be the same object.
    Endpoints result = base;
    auto* object = json.getDynamicObject();

    if (object->hasProperty ("all"))
    {
        Endpoint all;
        if (! readEndpoint (object->getProperty ("all"), all, error))
            return false;
        result = { all, all, all, all, all, all };
    }

    // Ties each key to its member. A new service needs a row here, a line in toJson and its name
    // in the error text below.
    const std::pair<const char*, Endpoint Endpoints::*> services[] {
        { "forecast", &Endpoints::forecast },
        { "ipApi", &Endpoints::ipApi },
        { "ipRoot", &Endpoints::ipRoot },
        { "freeIpApi", &Endpoints::freeIpApi },
        { "ipapi", &Endpoints::ipapi },
        { "nominatim", &Endpoints::nominatim },
    };

    for (const auto& property : object->getProperties())
    {
        const auto name = property.name.toString();
        // Already applied above; applying it in property order would overwrite services read
        // before it.
        if (name == "all")
            continue;

        bool known = false;
        for (const auto& [key, member] : services)
        {
            if (name == key)
            {
                known = true;
                if (! readEndpoint (property.value, result.*member, error))
                {
                    error = name + ": " + error;
                    return false;
                }
            }
        }
        // An unknown key is an error, so a misspelt service name cannot quietly leave the base
        // host in use.
        if (! known)
        {
            error = "unknown service '" + name + "' (known: all, forecast, ipApi, ipRoot, freeIpApi, ipapi, nominatim)";
            return false;
        }
    }

    out = result;
    return true;
}

juce::var Endpoints::toJson() const
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("forecast", endpointJson (forecast));
    object->setProperty ("ipApi", endpointJson (ipApi));
    object->setProperty ("ipRoot", endpointJson (ipRoot));
    object->setProperty ("freeIpApi", endpointJson (freeIpApi));
    object->setProperty ("ipapi", endpointJson (ipapi));
    object->setProperty ("nominatim", endpointJson (nominatim));
    return juce::var (object);
}
