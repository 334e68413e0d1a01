#pragma once

namespace Lum
{
    // Lets Home and End move to the first and the last item of the pop-up
    // menu that has just opened (JUCE's menus know only the arrows).
    void addHomeAndEndToOpenMenu();
}
