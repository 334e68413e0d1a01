#pragma once

#include "editor/text/L10n.h"
#include "weather/ElementDepths.h"

// The text that names an element's depth, in the meters' order: the texts
// stand in that order in the table, so one is found from the first.
namespace DepthNames
{
    static_assert (static_cast<int> (Str::DepthNight) - static_cast<int> (Str::DepthCold) == ElementDepths::count - 1,
                   "the depth names stand together, in the meters' order");

    inline Str of (int element) noexcept
    {
        return static_cast<Str> (static_cast<int> (Str::DepthCold) + element);
    }
}
