# JUCE is compiled once, into the static library halvek_juce. It links the JUCE modules privately
# (so their sources are compiled here only) and re-exports their include paths and definitions.
# Only the modules the project uses (and what they need) are compiled: every build compiles JUCE
# anew, three times in a CI run.
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)

add_library(halvek_juce STATIC)
target_link_libraries(halvek_juce
  PRIVATE
    juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
    juce::juce_gui_basics juce::juce_audio_basics juce::juce_audio_devices
    juce::juce_audio_formats juce::juce_audio_processors juce::juce_audio_utils
  PUBLIC
    juce::juce_recommended_config_flags
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    FLAC vorbisfile vorbisenc vorbis ogg)
# libcurl (and the thirty libraries behind it) is opened on the first web request instead of at
# every program's start: only juce_core's source needs its header, and only that source is told to.
get_target_property(juce_core_sources juce::juce_core INTERFACE_SOURCES)
list(FILTER juce_core_sources INCLUDE REGEX "/juce_core\\.cpp$")
set_source_files_properties(${juce_core_sources} TARGET_DIRECTORY halvek_juce
  PROPERTIES COMPILE_DEFINITIONS JUCE_LOAD_CURL_SYMBOLS_LAZILY=1)
target_include_directories(halvek_juce PRIVATE
  $<TARGET_PROPERTY:juce::pkgconfig_JUCE_CURL_LINUX_DEPS,INTERFACE_INCLUDE_DIRECTORIES>)

# The gui_basics module is compiled through a source of ours that includes JUCE's and, in the same
# translation unit, reaches a window peer's refresh timer (core/juce/PeerRefresh.h): JUCE's own
# source is left out of the build.
get_target_property(juce_gui_sources juce::juce_gui_basics INTERFACE_SOURCES)
list(FILTER juce_gui_sources INCLUDE REGEX "/juce_gui_basics\\.cpp$")
if(NOT juce_gui_sources)
  # Without it JUCE's own source would be compiled beside ours and every program fail to link on
  # twice-defined symbols.
  message(FATAL_ERROR "JUCE's juce_gui_basics module lists no juce_gui_basics.cpp among its sources: "
                      "core/juce/GuiBasicsModule.cpp cannot take its place")
endif()
set_source_files_properties(${juce_gui_sources} TARGET_DIRECTORY halvek_juce PROPERTIES HEADER_FILE_ONLY ON)
target_sources(halvek_juce PRIVATE ${PROJECT_SOURCE_DIR}/core/juce/GuiBasicsModule.cpp)

target_compile_definitions(halvek_juce
  PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
  INTERFACE
    $<TARGET_PROPERTY:halvek_juce,COMPILE_DEFINITIONS>)
# ALSA and JACK audio devices (JUCE loads libjack at run time, so programs start without it), and
# the name the program's audio client has on a JACK server. No header depends on them: as compile
# options of JUCE's own sources they leave every other target's flags, and its cached compiles, alone.
# Each JUCE function and datum in a section of its own, so that the linker leaves out the ones a
# program never calls (about 1.6 MB of the program's code, and pages its start would touch).
target_compile_options(halvek_juce PRIVATE -ffunction-sections -fdata-sections -DJUCE_ALSA=1 -DJUCE_JACK=1 "-DJUCE_JACK_CLIENT_NAME=\"kiru-vazez\"")
target_include_directories(halvek_juce
  INTERFACE $<TARGET_PROPERTY:halvek_juce,INCLUDE_DIRECTORIES>)
# JUCE's own sources are not ours to warn about.
set_target_properties(halvek_juce PROPERTIES CXX_VISIBILITY_PRESET hidden)
# JUCE 7.0.5's GIF decoder, which builds its standard dragging-hand cursor, indexes its code table
# below zero while it decodes; the bounds check of the sanitized builds would stop every program
# that shows that cursor. JUCE's graphics module is compiled without that one check.
if(HALVEK_SANITIZE STREQUAL "address" OR HALVEK_FUZZ)
  get_target_property(juce_graphics_sources juce::juce_graphics INTERFACE_SOURCES)
  list(FILTER juce_graphics_sources INCLUDE REGEX "/juce_graphics\\.cpp$")
  set_source_files_properties(${juce_graphics_sources} TARGET_DIRECTORY halvek_juce
    PROPERTIES COMPILE_OPTIONS -fno-sanitize=bounds)
endif()
