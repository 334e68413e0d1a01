#include "editor/widgets/MenuKeys.h"

#include "editor/widgets/FocusCue.h"

namespace Lum
{
    namespace
    {
        class MenuEnds : public juce::KeyListener
        {
        public:
            bool keyPressed (const juce::KeyPress& key, juce::Component* menu) override
            {
                FocusCue::noteKeyboard();
                const bool home = key.isKeyCode (juce::KeyPress::homeKey);
                if ((! home && ! key.isKeyCode (juce::KeyPress::endKey)) || menu == nullptr)
                    return false;

                // The items that can be chosen, in menu order; the menu
                // highlights one when it is given the accessibility focus.
                juce::AccessibilityHandler* target = nullptr;
                for (auto* item : menu->getChildren())
                {
                    auto* handler = item->getAccessibilityHandler();
                    if (handler == nullptr || handler->getRole() != juce::AccessibilityRole::menuItem
                        || ! handler->getActions().contains (juce::AccessibilityActionType::press))
                        continue;
                    target = handler;
                    if (home)
                        break;
                }
                if (target == nullptr)
                    return false;
                target->getActions().invoke (juce::AccessibilityActionType::focus);
                return true;
            }
        };
    }

    void addHomeAndEndToOpenMenu()
    {
        static auto* keys = new MenuEnds();
        // JUCE names its menu windows so; any other modal window is left alone.
        if (auto* menu = juce::Component::getCurrentlyModalComponent(); menu != nullptr && menu->getName() == "menu")
        {
            menu->removeKeyListener (keys);
            menu->addKeyListener (keys);
        }
    }
}
