message(FATAL_ERROR "The plug-in build is not set up yet: configure with -DCORVANE_WITH_PLUGIN=OFF")
