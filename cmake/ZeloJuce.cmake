# The framework's modules are compiled once, into one static library that every
# other target links. Its include folders and definitions are re-exported so
# that linking it is all a target needs.
pkg_check_modules(ZELO_CODECS REQUIRED IMPORTED_TARGET
    vorbisfile vorbisenc vorbis ogg flac libpng libjpeg zlib)
pkg_check_modules(ZELO_LINUX_GUI REQUIRED IMPORTED_TARGET freetype2 fontconfig alsa)

add_library(zelo_juce STATIC)
_juce_initialise_target(zelo_juce VERSION ${PROJECT_VERSION})

target_link_libraries(zelo_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_opengl
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_recommended_config_flags
    PUBLIC
        PkgConfig::ZELO_CODECS
        PkgConfig::ZELO_LINUX_GUI
        Threads::Threads
        ${CMAKE_DL_LIBS}
        GL)

target_compile_definitions(zelo_juce
    PUBLIC
        JUCE_STANDALONE_APPLICATION=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_JACK=1
        JUCE_ALSA=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_PLUGINHOST_VST3=0
        JUCE_PLUGINHOST_LV2=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

target_include_directories(zelo_juce INTERFACE
    $<TARGET_PROPERTY:zelo_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(zelo_juce INTERFACE
    $<TARGET_PROPERTY:zelo_juce,COMPILE_DEFINITIONS>)

# The Linux window's display timer ticks only while a repaint is pending (see
# the patch file for why). The module's unity source and the patched window
# file are copied into the build folder; the copy finds every other file of the
# module through the module's own folder, which it is given as an include path,
# and the framework's unity source is left out of the library.
set(_zelo_gui_module ${JUCE_MODULES_DIR}/juce_gui_basics)
set(_zelo_gui_patch ${CMAKE_CURRENT_LIST_DIR}/juce_linux_Windowing-vblank.patch)
set(_zelo_gui_copy ${CMAKE_BINARY_DIR}/juce-patched/juce_gui_basics)
file(MAKE_DIRECTORY ${_zelo_gui_copy}/native)
configure_file(${_zelo_gui_module}/juce_gui_basics.cpp ${_zelo_gui_copy}/juce_gui_basics.cpp COPYONLY)
find_program(ZELO_PATCH_PROGRAM patch REQUIRED)
# Patched beside the copy and put in place only when it differs, so that a
# reconfigure does not rebuild the module and relink every program.
set(_zelo_gui_patched_file ${CMAKE_BINARY_DIR}/juce-patched/juce_linux_Windowing.cpp.new)
file(REMOVE ${_zelo_gui_patched_file})
execute_process(
    COMMAND ${ZELO_PATCH_PROGRAM} --quiet --force -o ${_zelo_gui_patched_file}
            ${_zelo_gui_module}/native/juce_linux_Windowing.cpp ${_zelo_gui_patch}
    RESULT_VARIABLE _zelo_gui_patched)
if(NOT _zelo_gui_patched EQUAL 0)
    message(FATAL_ERROR "${_zelo_gui_patch} does not apply to ${_zelo_gui_module}/native/juce_linux_Windowing.cpp")
endif()
file(COPY_FILE ${_zelo_gui_patched_file} ${_zelo_gui_copy}/native/juce_linux_Windowing.cpp ONLY_IF_DIFFERENT)
file(REMOVE ${_zelo_gui_patched_file})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${_zelo_gui_patch} ${_zelo_gui_module}/native/juce_linux_Windowing.cpp)
set_source_files_properties(${_zelo_gui_module}/juce_gui_basics.cpp
    TARGET_DIRECTORY zelo_juce PROPERTIES HEADER_FILE_ONLY TRUE)
target_sources(zelo_juce PRIVATE ${_zelo_gui_copy}/juce_gui_basics.cpp)
set_source_files_properties(${_zelo_gui_copy}/juce_gui_basics.cpp
    TARGET_DIRECTORY zelo_juce PROPERTIES INCLUDE_DIRECTORIES ${_zelo_gui_module})

# The framework's own sources are not ours to warn about.
target_compile_options(zelo_juce PRIVATE -w)

# The framework's FLAC reader shifts negative samples left (defined in C++20
# and by both compilers, undefined in C++17): every real FLAC file would stop
# the undefined-behaviour sanitizer inside the framework.
if(ZELO_SANITIZE MATCHES "undefined")
    target_compile_options(zelo_juce PRIVATE -fno-sanitize=shift-base)
endif()

# Project-wide warnings for our own targets.
function(zelo_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# Copies the generated factory content ("resources" with Samples and Presets)
# beside the target's executable, before the target is built and again
# whenever the content is made anew (the content's stamps, with those given
# after the target, are the copy's inputs), so a program never runs with
# content older than the build's. Programs of one folder share that folder's
# copy, and two copies into it at once can fail; so can a copy of the folder
# while the demo content is written into it: the copies and those writers take
# turns in a pool of one.
set_property(GLOBAL APPEND PROPERTY JOB_POOLS zelo_stage_content=1)
function(zelo_stage_factory_content target)
    set(_staged ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources.stamp)
    add_custom_command(
        OUTPUT ${_staged}
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${ZELO_FACTORY_CONTENT_DIR} $<TARGET_FILE_DIR:${target}>/resources
        COMMAND ${CMAKE_COMMAND} -E touch ${_staged}
        DEPENDS ${CMAKE_BINARY_DIR}/factory-content.stamp ${ARGN}
        JOB_POOL zelo_stage_content
        VERBATIM)
    add_custom_target(${target}_resources DEPENDS ${_staged})
    add_dependencies(${target}_resources zelo_factory_content)
    add_dependencies(${target} ${target}_resources)
endfunction()
