/*
 * Turns a binary block back into an XML tree, or into nothing when a step refuses it. The bytes
 * pass through a fixed chain in read(): header, length, UTF-8 decoding, the shape check of
 * isPlainXml(), the framework's parser, and last the removal of repeated attributes. The shape
 * check builds no tree; it is a recursive descent over one shared cursor that its methods advance.
 * It must come before the parser, since it decides which text the parser gets to see.
 */
#include "processor/StateBlock.h"

#include "net/Utf8Text.h"

namespace
{
    // A small, strict reader of the XML a state is made of: an optional
    // declaration, then elements with quoted attributes, nested at most
    // kMaxNesting deep, with nothing but white space or comments between
    // them. JUCE's own parser loops forever on some malformed text, so only
    // text of this plain form ever reaches it.
    class PlainXmlCheck
    {
    public:
        // Keeps only a pointer into the text, so the string must outlive the check.
        explicit PlainXmlCheck (const juce::String& text) : p (text.getCharPointer()) {}

        bool run()
        {
            skipSpace();
            if (startsWith ("<?xml"))
            {
                // Counted in characters from the cursor: with the end mark at index 19, 21
                // characters are passed, the mark included.
                const int end = p.indexOf (juce::CharPointer_ASCII ("?>"));
                if (end < 0)
                    return false;
                p += end + 2;
            }

            if (! skipMisc() || ! element (1))
                return false;
            return skipMisc() && p.isEmpty();
        }

    private:
        bool startsWith (const char* s) const { return p.compareUpTo (juce::CharPointer_ASCII (s), (int) strlen (s)) == 0; }

        void skipSpace()
        {
            while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
                ++p;
        }

        // White space and comments.
        bool skipMisc()
        {
            for (;;)
            {
                skipSpace();
                if (! startsWith ("<!--"))
                    return true;
                // Passing the opening first keeps its own dashes from serving as part of the
                // closing mark.
                p += 4;
                const int end = p.indexOf (juce::CharPointer_ASCII ("-->"));
                if (end < 0)
                    return false;
                p += end + 3;
            }
        }

        static bool isNameChar (juce::juce_wchar c, bool first)
        {
            if (c >= 0x80 || juce::CharacterFunctions::isLetter (c) || c == '_' || c == ':')
                return true;
            return ! first && (juce::CharacterFunctions::isDigit (c) || c == '-' || c == '.');
        }

        juce::String name()
        {
            const auto start = p;
            if (p.isEmpty() || ! isNameChar (*p, true))
                return {};
            while (! p.isEmpty() && isNameChar (*p, false))
                ++p;
            return juce::String (start, p);
        }

        bool attributeValue()
        {
            const auto quote = *p;
            if (quote != '"' && quote != '\'')
                return false;
            ++p;
            while (! p.isEmpty() && *p != quote)
            {
                if (*p == '<')
                    return false;
                ++p;
            }
            if (p.isEmpty())
                return false;
            ++p;
            return true;
        }

        bool element (int depth)
        {
            // The root is depth 1, so a 33rd level is refused before the recursion goes on. At the
            // end of the text *p is zero, which fails here too.
            if (depth > StateBlock::kMaxNesting || *p != '<')
                return false;
            ++p;
            const auto tag = name();
            if (tag.isEmpty())
                return false;

            for (;;)
            {
                // Remembered so that an attribute which no white space separates from what
                // precedes it is refused: in a="1"b="2" the cursor has not moved when b is
                // reached.
                const auto before = p;
                skipSpace();
                if (startsWith ("/>"))
                {
                    p += 2;
                    return true;
                }
                if (*p == '>')
                {
                    ++p;
                    break;
                }
                if (p == before || name().isEmpty())
                    return false;
                skipSpace();
                if (*p != '=')
                    return false;
                ++p;
                skipSpace();
                if (! attributeValue())
                    return false;
            }

            for (;;)
            {
                if (! skipMisc())
                    return false;
                if (startsWith ("</"))
                {
                    p += 2;
                    if (name() != tag)
                        return false;
                    skipSpace();
                    if (*p != '>')
                        return false;
                    ++p;
                    return true;
                }
                // Whatever is not a closing tag must be a child element, so character data and
                // CDATA sections are refused here.
                if (! element (depth + 1))
                    return false;
            }
        }

        juce::CharPointer_UTF8 p;
    };
}

bool StateBlock::isPlainXml (const juce::String& text)
{
    return PlainXmlCheck (text).run();
}

std::unique_ptr<juce::XmlElement> StateBlock::read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kMagic)
        return {};

    // Lengths from 0x80000000 up turn negative in the cast and are refused along with zero.
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    // The smaller of the two sizes counts: a block of 100 bytes claiming 500 gives 92 bytes of
    // text, one claiming 50 gives 50.
    const auto text = Utf8Text::fromUntrusted (bytes + 8, (size_t) juce::jmin (sizeInBytes - 8, length));
    if (! isPlainXml (text))
        return {};

    auto xml = juce::parseXML (text);
    if (xml != nullptr)
        keepFirstOfEachAttribute (*xml);
    return xml;
}

void StateBlock::keepFirstOfEachAttribute (juce::XmlElement& element)
{
    juce::StringArray names, values;
    bool repeated = false;
    // With a=1, b=2, a=3 the lists end as a, b and 1, 2. Upper and lower case count as different
    // names.
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        if (names.contains (element.getAttributeName (i)))
        {
            repeated = true;
            continue;
        }
        names.add (element.getAttributeName (i));
        values.add (element.getAttributeValue (i));
    }

    if (repeated)
    {
        // Setting a value on an existing name would leave the repeat in place, so the list is
        // emptied and rebuilt in its first order.
        element.removeAllAttributes();
        for (int i = 0; i < names.size(); ++i)
            element.setAttribute (juce::Identifier (names[i]), values[i]);
    }

    // When called from read(), the nesting limit bounds this recursion too.
    for (auto* child : element.getChildIterator())
        keepFirstOfEachAttribute (*child);
}
