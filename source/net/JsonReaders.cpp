#include "net/JsonReaders.h"

namespace JsonReaders
{
    int nestingDepth (const juce::String& text)
    {
        int depth = 0, deepest = 0;
        bool inString = false, escaped = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (inString)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
                continue;
            }

            if (c == '"')
                inString = true;
            else if (c == '[' || c == '{')
            {
                deepest = juce::jmax (deepest, ++depth);
                if (deepest > kMaxNesting)
                    return deepest;
            }
            else if (c == ']' || c == '}')
                depth = juce::jmax (0, depth - 1);
        }
        return deepest;
    }

    bool isObject (const juce::var& value)
    {
        return value.getDynamicObject() != nullptr;
    }

    juce::var parseJson (const juce::String& text)
    {
        if (nestingDepth (text) > kMaxNesting)
            return {};

        juce::var result;
        if (juce::JSON::parse (text, result).failed())
            return {};
        return result;
    }

    juce::String readFirstString (const juce::var& object, std::initializer_list<const char*> keys)
    {
        if (! JsonReaders::isObject (object))
            return {};

        for (auto* key : keys)
        {
            const auto& value = object[juce::Identifier (key)];
            if (value.isString() && value.toString().isNotEmpty())
                return value.toString();
        }
        return {};
    }

    bool readNumber (const juce::var& object, std::initializer_list<const char*> keys, double& out)
    {
        if (! JsonReaders::isObject (object))
            return false;

        for (auto* key : keys)
            if (readNumberValue (object[juce::Identifier (key)], out))
                return true;
        return false;
    }

    bool readNumberValue (const juce::var& value, double& out)
    {
        if (value.isInt() || value.isInt64() || value.isDouble())
        {
            out = (double) value;
            return true;
        }
        if (value.isString())
        {
            const auto trimmed = value.toString().trim();
            if (trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789.-+eE"))
            {
                out = trimmed.getDoubleValue();
                return true;
            }
        }
        return false;
    }

    bool readBool (const juce::var& object, const char* key, bool fallback)
    {
        if (! JsonReaders::isObject (object))
            return fallback;
        auto* props = object.getDynamicObject();
        if (props == nullptr || ! props->hasProperty (key))
            return fallback;
        return (bool) props->getProperty (key);
    }
}
