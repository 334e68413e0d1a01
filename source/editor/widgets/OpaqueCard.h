#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The rounded cards that open over the weather panel (the settings panel, the
// depths page). Over an opaque parent a card paints every pixel of its bounds,
// its corners from the parent, so it can be marked opaque and the panel
// beneath it is neither painted nor animated while it is open.
namespace Lum
{
    // Opaque exactly when the parent is; call from parentHierarchyChanged.
    void followParentOpacity (juce::Component& card);

    // The parent's background outside the rounded corners (when opaque), then
    // the card's fill and outline.
    void paintCard (juce::Component& card, juce::Graphics& g);
}
