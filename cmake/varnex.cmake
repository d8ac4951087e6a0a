# Shared build settings for the project's own code.

set(VX_WARNINGS -Wall -Wextra -Wno-unused-parameter -Werror)

# lld links the test programs in a fraction of the default linker's time; a machine without it links as before.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VX_HAVE_LLD)
if(VX_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# VX_SANITIZE and VX_FUZZ go together in one clang build (scripts/test): the unit tests under the sanitizers and
# the fuzz targets share one sanitized, coverage-instrumented build of the libraries.
if(VX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VX_FUZZ)
  # Instrument the project for coverage; the fuzz targets add the libFuzzer main. The test programs' own code
  # is not instrumented (vx_test): only the code under test is what a fuzz target explores.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The product's files compiled VX_UNITY_BATCH to a unit (0: each alone). The test command's sanitized build, and
# the normal build folder it makes anew, compile them so; a developer's build keeps one unit per file, so that an
# edit recompiles only its file.
set(VX_UNITY_BATCH 0 CACHE STRING "product files compiled as one (0: one unit per file)")
function(vx_unity name)
  if(VX_UNITY_BATCH GREATER 1)
    # Compiled together, the names that several files give their own helpers in their unnamed namespaces
    # (kSource, report, ...) are made each file's own: the name with the file's unity id before it. Only names
    # that no header uses can be listed; a file whose helper bears a header's name is compiled alone
    # (SKIP_UNITY_BUILD_INCLUSION, vxc/CMakeLists.txt).
    set(own
        kSource
        report
        collect_options
        kWindow
        wndProc
        kCaption
        wipe
        sdMode
        reportError
        kWindowClass
        kClassName
        kClass
        kButtons
        kBackground
        idOf
        editorId
        lowBytes
        elementEvent)
    set(before "#ifndef VX_UNITY_NAME\n#define VX_UNITY_PASTE(a, b) a##_##b\n#define VX_UNITY_NAME(a, b) VX_UNITY_PASTE(a, b)\n#endif")
    set(after "")
    foreach(n ${own})
      string(APPEND before "\n#define ${n} VX_UNITY_NAME(VX_UNITY_FILE_ID, ${n})")
      string(APPEND after "#undef ${n}\n")
    endforeach()
    set_target_properties(
      ${name}
      PROPERTIES UNITY_BUILD ON
                 UNITY_BUILD_BATCH_SIZE ${VX_UNITY_BATCH}
                 UNITY_BUILD_UNIQUE_ID VX_UNITY_FILE_ID
                 UNITY_BUILD_CODE_BEFORE_INCLUDE "${before}"
                 UNITY_BUILD_CODE_AFTER_INCLUDE "${after}")
  endif()
endfunction()

# vx_library(NAME DIR [DEPS ...]): a static library of every .cpp in DIR but main.cpp (not recursive)
function(vx_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${VX_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARGN})
    vx_unity(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# What the test files include most, in the one precompiled header of the test programs: GoogleTest, the standard
# library and the system headers. No header of the project is in it, so that a change to one rebuilds only
# the test files that include it.
set(VX_TEST_PCH_HEADERS
    <gtest/gtest.h>
    <algorithm>
    <array>
    <atomic>
    <cerrno>
    <chrono>
    <climits>
    <cstdint>
    <cstdio>
    <cstdlib>
    <cstring>
    <deque>
    <filesystem>
    <fstream>
    <functional>
    <map>
    <memory>
    <mutex>
    <optional>
    <set>
    <sstream>
    <string>
    <string_view>
    <thread>
    <utility>
    <vector>)

# The test programs' own files are compiled without optimisation (the code under test keeps its own flags): a
# test file's optimising passes cost more than its parsing, and a test's own code runs for a moment.
set(VX_TEST_CODE_OPTIONS -O0)

set(VX_TEST_UNITY_BATCH 8 CACHE STRING "test files compiled as one")

# vx_test(NAME DIR [DEPS ...] [EXCLUDE FILE ...] [EXTRA FILE ...]): one GoogleTest executable of every .cpp
# in DIR and its subfolders (less EXCLUDE, plus EXTRA), registered with CTest
function(vx_test name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCLUDE;EXTRA")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(arg_EXCLUDE)
    list(REMOVE_ITEM srcs ${arg_EXCLUDE})
  endif()
  list(APPEND srcs ${arg_EXTRA})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VX_TEST_UNITY_BATCH})
  target_compile_options(${name} PRIVATE ${VX_WARNINGS} ${VX_TEST_CODE_OPTIONS})
  # A test file's fixture in its unnamed namespace is, to GCC, one from an included file once the files are
  # compiled together; it is still the file's own.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  # A test program's own files carry neither the fuzzer's coverage nor UndefinedBehaviorSanitizer's checks (those
  # are a quarter of their compile time under the sanitizers): the code under test keeps both, and the test's own
  # code keeps AddressSanitizer's.
  if(VX_FUZZ)
    target_compile_options(${name} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  if(VX_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
  # One precompiled header for every test program: the first one makes it, the others reuse it (their flags
  # are the same), so GoogleTest and the standard headers are parsed once per build, not once per test file.
  get_property(pch_owner GLOBAL PROPERTY VX_TEST_PCH_OWNER)
  if(pch_owner)
    target_precompile_headers(${name} REUSE_FROM ${pch_owner})
  else()
    target_precompile_headers(${name} PRIVATE ${VX_TEST_PCH_HEADERS})
    set_property(GLOBAL PROPERTY VX_TEST_PCH_OWNER ${name})
  endif()
  target_link_libraries(${name} PRIVATE vxtestsupport ${arg_UNPARSED_ARGUMENTS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The program's ctest entries, a long suite or a run of short ones each (cmake/testSuites.cmake), found when ctest
  # runs.
  set(suites "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  file(
    GENERATE
    OUTPUT "${suites}"
    CONTENT
      "set(vx_program [==[$<TARGET_FILE:${name}>]==])\nset(vx_name ${name})\nset(vx_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])\nset(vx_runner [==[${PROJECT_SOURCE_DIR}/cmake/runSuite.sh]==])\ninclude([==[${PROJECT_SOURCE_DIR}/cmake/testSuites.cmake]==])\n"
  )
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${suites}")
endfunction()
