include_guard(GLOBAL)

# A console program that loads the built VST3 and LV2 bundles through JUCE's own hosting.
function(corvane_plugin_host_app target)
    juce_add_console_app(${target} PRODUCT_NAME "${target}")
    target_compile_definitions(${target} PRIVATE
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        CORVANE_VST3_BUNDLE="${CORVANE_ARTEFACTS_DIR}/VST3/Corvane.vst3"
        CORVANE_LV2_DIR="${CORVANE_ARTEFACTS_DIR}/LV2"
        CORVANE_LV2_URI="${CORVANE_LV2_URI}")
    target_link_libraries(${target} PRIVATE juce::juce_audio_processors juce::juce_recommended_config_flags)
    # The framework's bundled LV2 host libraries call their callbacks through a generic
    # function pointer type; under clang's undefined-behaviour checks that is the host's
    # business, not the plug-in's.
    if(CORVANE_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${target} PRIVATE -fno-sanitize=function)
    endif()
    add_dependencies(${target} Corvane_VST3 Corvane_LV2)
endfunction()
