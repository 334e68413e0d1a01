/*
 * Works out Tab order from where controls lie on screen. The children of one parent are sorted and
 * cut into rows, and collect repeats this down the tree, listing each component before its own
 * children. getAllComponents keeps those that take focus, and the other methods look up a place in
 * that list. The list is built anew for each call, so it follows changes in layout.
 */
#include "editor/widgets/ReadingOrderTraverser.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace Lum
{
    std::vector<juce::Component*> ReadingOrderTraverser::inReadingOrder (std::vector<juce::Component*> children)
    {
        // Explicit orders come first, lowest number leading; 0 means none was set and sorts last.
        // Within one order, always-on-top components go ahead of the rest.
        const auto group = [] (const juce::Component* c) {
            const int order = c->getExplicitFocusOrder();
            return std::make_tuple (order > 0 ? order : std::numeric_limits<int>::max(), c->isAlwaysOnTop() ? 0 : 1);
        };
        std::stable_sort (children.begin(), children.end(), [&] (const juce::Component* a, const juce::Component* b) {
            return std::make_tuple (group (a), a->getY()) < std::make_tuple (group (b), b->getY());
        });

        std::vector<juce::Component*> ordered;
        size_t rowStart = 0;
        for (size_t i = 0; i <= children.size(); ++i)
        {
            // The end test stands first, as children[i] does not exist there. With a first control
            // from y 0 to 40, one centred at 20 joins its row and one centred at 40 starts the
            // next.
            const bool ends = i == children.size() || group (children[i]) != group (children[rowStart])
                              || children[i]->getBounds().getCentreY() >= children[rowStart]->getBottom();
            if (! ends)
                continue;
            std::vector<juce::Component*> row (children.begin() + (long) rowStart, children.begin() + (long) i);
            std::stable_sort (row.begin(), row.end(), [] (const juce::Component* a, const juce::Component* b) { return a->getX() < b->getX(); });
            ordered.insert (ordered.end(), row.begin(), row.end());
            rowStart = i;
        }
        return ordered;
    }

    namespace
    {
        void collect (juce::Component* parent, std::vector<juce::Component*>& out)
        {
            std::vector<juce::Component*> children;
            for (auto* c : parent->getChildren())
                if (c->isVisible() && c->isEnabled())
                    children.push_back (c);

            for (auto* c : ReadingOrderTraverser::inReadingOrder (children))
            {
                out.push_back (c);
                // A focus container is listed but not entered, since Tab moves among its children
                // separately.
                if (! c->isKeyboardFocusContainer())
                    collect (c, out);
            }
        }
    }

    std::vector<juce::Component*> ReadingOrderTraverser::getAllComponents (juce::Component* parent)
    {
        std::vector<juce::Component*> all;
        if (parent == nullptr)
            return all;
        collect (parent, all);
        // Filtered after collecting, so that a plain panel which takes no focus still contributes
        // the controls inside it.
        all.erase (std::remove_if (all.begin(), all.end(), [parent] (const juce::Component* c) {
                       return ! (c->getWantsKeyboardFocus() && parent->isParentOf (c));
                   }),
                   all.end());
        return all;
    }

    juce::Component* ReadingOrderTraverser::getDefaultComponent (juce::Component* parent)
    {
        const auto all = getAllComponents (parent);
        return all.empty() ? nullptr : all.front();
    }

    // Null at either end, without wrapping round, and null when current is not itself in the list.
    juce::Component* ReadingOrderTraverser::step (juce::Component* current, int direction)
    {
        if (current == nullptr)
            return nullptr;
        const auto all = getAllComponents (current->findKeyboardFocusContainer());
        const auto it = std::find (all.begin(), all.end(), current);
        if (it == all.end())
            return nullptr;
        const auto index = (long) (it - all.begin()) + direction;
        return index >= 0 && index < (long) all.size() ? all[(size_t) index] : nullptr;
    }

    juce::Component* ReadingOrderTraverser::getNextComponent (juce::Component* current) { return step (current, 1); }
    juce::Component* ReadingOrderTraverser::getPreviousComponent (juce::Component* current) { return step (current, -1); }
}
