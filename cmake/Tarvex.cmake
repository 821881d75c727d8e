# Build helpers shared by every folder.

include_guard(GLOBAL)

set(TARVEX_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# Warnings and sanitizers for the project's own targets only.
function(tarvex_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${TARVEX_WERROR}>:-Werror>)
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${TARVEX_ROOT}>)
endfunction()

if(TARVEX_SANITIZE AND TARVEX_TSAN)
  message(FATAL_ERROR "TARVEX_SANITIZE and TARVEX_TSAN cannot be combined")
endif()
if(TARVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TARVEX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# tarvex_check_modules(folder ...)
# Fails the configure step for a listed folder without a CMakeLists.txt, and for a folder of the source
# tree (outside tests/, bench/, cmake/, scripts/ and the build folders) that has one but is not listed,
# so no module is left out of the build unnoticed.
function(tarvex_check_modules)
  foreach(dir IN LISTS ARGN)
    if(NOT EXISTS ${TARVEX_ROOT}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "module folder ${dir} is listed but holds no CMakeLists.txt")
    endif()
  endforeach()
  file(GLOB tops LIST_DIRECTORIES true RELATIVE ${TARVEX_ROOT} ${TARVEX_ROOT}/*)
  list(REMOVE_ITEM tops tests bench cmake scripts build)
  list(FILTER tops EXCLUDE REGEX "^\\.")
  foreach(top IN LISTS tops)
    if(IS_DIRECTORY ${TARVEX_ROOT}/${top})
      file(GLOB_RECURSE found RELATIVE ${TARVEX_ROOT} ${TARVEX_ROOT}/${top}/CMakeLists.txt)
      foreach(file IN LISTS found)
        get_filename_component(dir ${file} DIRECTORY)
        if(NOT dir IN_LIST ARGN)
          message(FATAL_ERROR "module folder ${dir} has a CMakeLists.txt but is not in TARVEX_MODULES")
        endif()
      endforeach()
    endif()
  endforeach()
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

# tarvex_test(NAME name LABEL folder SOURCES ... [LIBS ...] [DEFINITIONS ...] [DEPENDS ...] [TIMEOUT s]
#             [PROPERTIES ...])
# One GoogleTest executable; each test carries the label of the folder whose code it tests,
# so `ctest -L engine/core` runs that folder alone. DEPENDS names targets built before it;
# PROPERTIES adds test properties (a fixture the tests need, their environment).
# The shared entry point (tests/test_main.cpp) sets the offscreen platform and the artifacts folder.
# Nothing is defined outside the test build, so callers pass everything here.
function(tarvex_test)
  if(NOT TARVEX_TESTS OR TARVEX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;DEFINITIONS;DEPENDS;PROPERTIES" ${ARGN})
  if(NOT ARG_LABEL IN_LIST TARVEX_MODULES)
    message(FATAL_ERROR "test ${ARG_NAME}: label '${ARG_LABEL}' is not a module of TARVEX_MODULES")
  endif()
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
  # The folders whose code runs on several threads: the tsan preset builds this target and runs
  # their tests (its label filter names the same folders).
  if(ARG_LABEL MATCHES "^(engine/.*|video|console)$")
    if(NOT TARGET threaded_tests)
      add_custom_target(threaded_tests)
    endif()
    add_dependencies(threaded_tests ${ARG_NAME})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${ARG_NAME}
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ${ARG_PROPERTIES}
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
