#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace Lum
{
    // The order Tab visits controls in: as they are read, row by row from the
    // top and left to right along a row, where a row is the controls whose
    // middles lie beside the first one's (a switch centred beside a taller
    // menu is in its row). Within each parent, as JUCE's own traverser goes.
    class ReadingOrderTraverser : public juce::ComponentTraverser
    {
    public:
        juce::Component* getDefaultComponent (juce::Component* parent) override;
        juce::Component* getNextComponent (juce::Component* current) override;
        juce::Component* getPreviousComponent (juce::Component* current) override;
        std::vector<juce::Component*> getAllComponents (juce::Component* parent) override;

        // The children in reading order.
        static std::vector<juce::Component*> inReadingOrder (std::vector<juce::Component*> children);

    private:
        juce::Component* step (juce::Component* current, int direction);
    };
}
