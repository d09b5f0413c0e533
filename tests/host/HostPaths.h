#pragma once

#include <string>

// Where the host tests find Corvane: the build's own bundles unless the command line names others
// (--vst3-bundle=PATH, --lv2-folder=PATH), as when the installed package is put through them.
struct HostPaths
{
    std::string vst3Bundle = CORVANE_VST3_BUNDLE;
    std::string lv2Folder = CORVANE_LV2_DIR;
};

HostPaths& hostPaths();
