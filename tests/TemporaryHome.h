#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

// A test program's own HOME: the plug-in keeps its USER bank under HOME, and a test must
// never read or write the real user's. Made under /tmp with the given prefix; the caller
// removes it when the program ends (removeTemporaryHome), or leaves it for a crash to show.
inline std::string makeTemporaryHome (const char* prefix)
{
    std::string home = std::string ("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp (home.data()) == nullptr)
        return {};
    setenv ("HOME", home.c_str(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    return home;
}
