#pragma once

#include <string>

// stratolume --help: every command with its options, and the presets.
namespace HelpCommand
{
    std::string text();
}
