# Shared build settings for the project's own code.

set(VX_WARNINGS -Wall -Wextra -Wno-unused-parameter -Werror)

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

# vx_library(NAME DIR [DEPS ...]): a static library of every .cpp in DIR but main.cpp (not recursive)
function(vx_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${VX_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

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
  target_compile_options(${name} PRIVATE ${VX_WARNINGS})
  if(VX_FUZZ)
    target_compile_options(${name} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  target_link_libraries(${name} PRIVATE vxtestsupport ${arg_UNPARSED_ARGUMENTS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
