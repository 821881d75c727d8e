# Build helpers shared by every folder.

include_guard(GLOBAL)

set(TARVEX_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# Warnings and sanitizers for the project's own targets only.
function(tarvex_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${TARVEX_ROOT}>)
endfunction()

if(TARVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(tarvex_optional_subdirectory dir)
  if(EXISTS ${TARVEX_ROOT}/${dir}/CMakeLists.txt)
    add_subdirectory(${TARVEX_ROOT}/${dir} ${CMAKE_BINARY_DIR}/${dir})
  endif()
endfunction()

# tarvex_library(NAME name [SHARED|STATIC] SOURCES ... [LIBS ...])
# A module library; its headers are included as "folder/file.h" from the repository root.
function(tarvex_library)
  cmake_parse_arguments(ARG "SHARED;STATIC" "NAME" "SOURCES;LIBS" ${ARGN})
  if(ARG_SHARED)
    add_library(${ARG_NAME} SHARED ${ARG_SOURCES})
  else()
    add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
  endif()
  tarvex_target_defaults(${ARG_NAME})
  if(ARG_LIBS)
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LIBS})
  endif()
endfunction()

# tarvex_test(NAME name LABEL folder SOURCES ... [LIBS ...] [DEFINITIONS ...] [DEPENDS ...] [TIMEOUT s])
# One GoogleTest executable; each test carries the label of the folder whose code it tests,
# so `ctest -L engine/core` runs that folder alone. DEPENDS names targets built before it.
# The shared entry point (tests/test_main.cpp) sets the offscreen platform and the artifacts folder.
# Nothing is defined outside the test build, so callers pass everything here.
function(tarvex_test)
  if(NOT TARVEX_TESTS OR TARVEX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  tarvex_target_defaults(${ARG_NAME})
  if(NOT TARGET tvx_test_main)
    add_library(tvx_test_main STATIC ${TARVEX_ROOT}/tests/test_main.cpp)
    target_link_libraries(tvx_test_main PUBLIC GTest::gmock GTest::gtest)
    target_compile_definitions(tvx_test_main PRIVATE
      TARVEX_TEST_ARTIFACTS_DIR="${CMAKE_BINARY_DIR}/artifacts")
  endif()
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} tvx_test_main)
  if(ARG_DEFINITIONS)
    target_compile_definitions(${ARG_NAME} PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${ARG_NAME} ${ARG_DEPENDS})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${ARG_NAME}
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()

# tarvex_fuzz(NAME name SOURCES ... [LIBS ...])
# A libFuzzer target, built only in the fuzz preset into <build>/fuzzers; scripts/test runs each
# one briefly, seeded from tests/**/corpus/<name>/ when that folder exists.
function(tarvex_fuzz)
  if(NOT TARVEX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  tarvex_target_defaults(${ARG_NAME})
  target_compile_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  add_dependencies(fuzz ${ARG_NAME})
endfunction()

# tarvex_bench(NAME name SOURCES ... [LIBS ...])
function(tarvex_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  tarvex_target_defaults(${ARG_NAME})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
