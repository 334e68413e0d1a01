/*
 * Paints a card so that an opaque one leaves no pixel undrawn: the flag taken from the parent
 * decides whether its background is painted first.
 */
#include "editor/widgets/OpaqueCard.h"

#include "editor/widgets/Gui.h"

namespace Lum
{
    void followParentOpacity (juce::Component& card)
    {
        auto* parent = card.getParentComponent();
        card.setOpaque (parent != nullptr && parent->isOpaque());
    }

    void paintCard (juce::Component& card, juce::Graphics& g)
    {
        const float W = (float) card.getWidth(), H = (float) card.getHeight();
        if (card.isOpaque())
        {
            const juce::Graphics::ScopedSaveState saved (g);
            // Moves the origin to the parent's corner so its background lines up: a card at (20,
            // 30) draws it from (-20, -30).
            g.setOrigin (-card.getPosition());
            card.getParentComponent()->paint (g);
        }
        g.setColour (Gui::panelBg);
        g.fillRoundedRectangle (0.0f, 0.0f, W, H, 16.0f);
        g.setColour (juce::Colour (0x1fffffffu));
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, W - 1.0f), juce::jmax (0.0f, H - 1.0f), 16.0f, 1.0f);
    }
}
