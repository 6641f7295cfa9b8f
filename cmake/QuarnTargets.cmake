# Project-wide defaults for every target of ours.

option(QUARN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

function(quarn_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(QUARN_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A library of ours. Includes are written from the repository root
# ("core/Utils/QLogger.h"), so a header names the piece it belongs to.
function(quarn_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  quarn_target_defaults(${target})
endfunction()

# A GoogleTest program registered with CTest. GUI tests link quarn_gui_test_main,
# which creates a QApplication on the offscreen platform; the others quarn_test_main.
function(quarn_add_test target)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE quarn_gui_test_main)
  else()
    target_link_libraries(${target} PRIVATE quarn_test_main)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${target} PRIVATE
    QUARN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUARN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  quarn_target_defaults(${target})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Places a companion tool of ours in the core's resource bundle under the names
# the core looks up for each processor: <name>_arm64 and <name>_x86_64.
function(quarn_place_in_core_bundle target)
  set(bundle "${QUARN_APP_RESOURCES_DIR}/QuarnCore_QuarnCore.bundle")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${bundle}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:${target}>" "${bundle}/${target}_arm64"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:${target}>" "${bundle}/${target}_x86_64"
    COMMENT "Placing ${target} in QuarnCore_QuarnCore.bundle"
    VERBATIM)
endfunction()
