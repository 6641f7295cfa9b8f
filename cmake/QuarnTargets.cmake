# Project-wide defaults for every target of ours.

option(QUARN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# lld links a program of ours in about a quarter of the processor time that
# GNU ld takes (the updater's screenshot tests: 3 s in place of 12 to 15 s),
# and the links of the test programs are what a cold build on few cores ends
# with. scripts/setup installs it; without it the compiler's default is used.
find_program(QUARN_LLD ld.lld)
if(QUARN_LLD)
  add_link_options(-fuse-ld=lld)
endif()
# Precompiled Qt headers save about a fifth of the compiler's time on a Qt
# source, but with ccache they cost more than they save: GCC's header is some
# 200 MB, which ccache hashes and the compiler maps for every source, and ccache
# still preprocesses the headers in full on a miss and hits less often. So they
# are the default only where no compiler cache is used.
if(CCACHE_PROGRAM)
  set(QUARN_PRECOMPILE_HEADERS_DEFAULT OFF)
else()
  set(QUARN_PRECOMPILE_HEADERS_DEFAULT ON)
endif()
option(QUARN_PRECOMPILE_HEADERS "Precompile the Qt and standard headers of the Qt targets"
  ${QUARN_PRECOMPILE_HEADERS_DEFAULT})

# What nearly every Qt source of ours includes. They are compiled once per
# build and reused by every target that opts in with QT_PCH. This reaches only
# the compiler: moc reads the headers as written, so <functional> here does
# not reach it.
set(QUARN_QT_PCH_HEADERS
  <algorithm> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <string> <string_view> <utility> <vector>
  <QtCore/QObject> <QtCore/QPointer> <QtCore/QString> <QtCore/QTimer>
  <QtGui/QColor> <QtGui/QFont> <QtGui/QImage> <QtGui/QPainter> <QtGui/QPainterPath>
  <QtWidgets/QApplication> <QtWidgets/QHBoxLayout> <QtWidgets/QLabel>
  <QtWidgets/QPushButton> <QtWidgets/QVBoxLayout> <QtWidgets/QWidget>)

function(quarn_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(QUARN_SANITIZE)
    # Line tables (-g1) are all that a sanitizer's report needs; full debug
    # information costs the sanitizer build about a tenth more compile time and
    # larger objects to link. Programs are linked as fixed-address executables:
    # the dynamic loader then has no million relocations to apply to an
    # instrumented program's data at every start, which made up a third of a
    # process start, and the tests start thousands of processes.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all
                                             $<$<CONFIG:Debug>:-g1>)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined -no-pie)
  endif()
endfunction()

# The targets that compile the Qt headers once per build: quarn_qt_pch, and
# quarn_qt_test_pch with GoogleTest added. A precompiled header is only valid
# under the flags it was made with, so they get the defaults of every target
# of ours.
function(quarn_add_precompiled_qt_headers)
  if(NOT QUARN_PRECOMPILE_HEADERS)
    return()
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
  foreach(holder quarn_qt_pch quarn_qt_test_pch)
    set(source "${PROJECT_BINARY_DIR}/${holder}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// The precompiled headers' own translation unit.\n")
    add_library(${holder} OBJECT "${source}")
    target_link_libraries(${holder} PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets)
    quarn_target_defaults(${holder})
  endforeach()
  target_precompile_headers(quarn_qt_pch PRIVATE ${QUARN_QT_PCH_HEADERS})
  target_link_libraries(quarn_qt_test_pch PRIVATE GTest::gtest)
  target_precompile_headers(quarn_qt_test_pch PRIVATE ${QUARN_QT_PCH_HEADERS} <gtest/gtest.h>)
endfunction()

# Lets a Qt target reuse the precompiled headers; TEST those with GoogleTest.
function(quarn_precompile_qt_headers target)
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  if(NOT QUARN_PRECOMPILE_HEADERS)
    return()
  endif()
  if(ARG_TEST)
    target_precompile_headers(${target} REUSE_FROM quarn_qt_test_pch)
  else()
    target_precompile_headers(${target} REUSE_FROM quarn_qt_pch)
  endif()
endfunction()

# A library of ours. Includes are written from the repository root
# ("core/Utils/QLogger.h"), so a header names the piece it belongs to.
# QT_PCH reuses the precompiled Qt headers.
function(quarn_add_library target)
  cmake_parse_arguments(ARG "QT_PCH" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  quarn_target_defaults(${target})
  if(ARG_QT_PCH)
    quarn_precompile_qt_headers(${target})
  endif()
endfunction()

# How CTest runs a GoogleTest program: by default as one CTest test per
# GoogleTest test, so that `ctest -R <name>` picks single tests; with
# QUARN_TEST_SHARDS=N as N CTest tests "<program>/<i>of<N>", each running a
# share of the program's tests in one process (GoogleTest's own sharding). A
# process start costs a sanitizer build about half a second, more than most
# tests take, so the asan preset, which scripts/test runs, uses shards.
set(QUARN_TEST_SHARDS 0 CACHE STRING "Run each test program as this many CTest tests; 0 for one per GoogleTest test")

# Registers the GoogleTest program with CTest, with the environment and labels
# given; with TIMEOUT, each CTest test it makes (a shard, or a single test) is
# stopped and failed after that many seconds. CTest starts the tests of the
# highest COST first: a fresh checkout has no timings of earlier runs, and a
# long test started last would leave the other cores idle at the end.
function(quarn_register_gtest target)
  cmake_parse_arguments(ARG "" "TIMEOUT;COST" "ENVIRONMENT;LABELS" ${ARGN})
  set(properties)
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_TIMEOUT)
    list(APPEND properties TIMEOUT "${ARG_TIMEOUT}")
  endif()
  if(ARG_COST)
    list(APPEND properties COST "${ARG_COST}")
  endif()
  if(QUARN_TEST_SHARDS GREATER 0)
    foreach(shard RANGE 1 ${QUARN_TEST_SHARDS})
      set(name "${target}/${shard}of${QUARN_TEST_SHARDS}")
      math(EXPR index "${shard} - 1")
      set(environment ${ARG_ENVIRONMENT} GTEST_TOTAL_SHARDS=${QUARN_TEST_SHARDS} GTEST_SHARD_INDEX=${index})
      add_test(NAME "${name}" COMMAND ${target})
      set_tests_properties("${name}" PROPERTIES ${properties} ENVIRONMENT "${environment}")
    endforeach()
  else()
    if(ARG_ENVIRONMENT)
      list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES PROPERTIES ${properties})
  endif()
endfunction()

# A GoogleTest program registered with CTest. GUI tests link quarn_gui_test_main,
# which creates a QApplication on the offscreen platform; the others quarn_test_main.
# QT_PCH reuses the precompiled Qt and GoogleTest headers.
function(quarn_add_test target)
  cmake_parse_arguments(ARG "GUI;QT_PCH" "" "SOURCES;LIBS" ${ARGN})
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
  if(ARG_QT_PCH)
    quarn_precompile_qt_headers(${target} TEST)
  endif()
  quarn_register_gtest(${target} ENVIRONMENT QT_QPA_PLATFORM=offscreen)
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
