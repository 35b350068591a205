# Helpers shared by every folder's CMakeLists.txt.
#
#   zv_library([NAME n] SOURCES ... [DEPS ...] [PKG ...])
#       One static library per folder.  The name defaults to the folder path
#       below src/ with '/' turned into '_' and a zv_ prefix (src/platform/host
#       -> zv_platform_host).  PKG names pkg-config modules.
#   zv_test(NAME n SOURCES ... [DEPS ...] [PKG ...] [LABELS ...] [SERIAL] [LOCKS ...])
#       A GoogleTest program whose cases CTest discovers before running.
#       SERIAL runs its cases alone (tests that drive a real X server and
#       wait for its events must not compete with the rest of the suite).
#       LOCKS names resources its cases use exclusively: tests that run the
#       engine on the shared sample game folder take "game_folder", since the
#       engine holds a single-instance lock per game folder.
#   zv_fuzz(NAME n SOURCES ... [DEPS ...] [CORPUS dir] [RANDOM_INPUTS n])
#       A libFuzzer target under ZORVELT_FUZZ; in the normal build the same
#       entry point is linked with a replay driver and run by CTest over the
#       inputs kept in CORPUS (a folder of the source tree: what fuzzing
#       found) and a fixed series of RANDOM_INPUTS pseudo-random inputs
#       (default 3000), so every target stays compiled and its finds stay
#       fixed.
#   zv_bench(NAME n SOURCES ... [DEPS ...] [PKG ...])
#       A Google Benchmark program (never run by CTest).
#   Tests, fuzz targets and benchmarks all link zv_test_support
#   (tests/support: the device and slot helpers they share).

set(ZV_GAME_DIR ${CMAKE_BINARY_DIR}/game)

function(zv_pkg target visibility)
  foreach(p IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "zvpkg_${p}" var)
    if(NOT TARGET PkgConfig::${var})
      pkg_check_modules(${var} REQUIRED IMPORTED_TARGET GLOBAL ${p})
    endif()
    target_link_libraries(${target} ${visibility} PkgConfig::${var})
  endforeach()
endfunction()

function(zv_default_name out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" rel "${rel}")
  set(${out} zv_${rel} PARENT_SCOPE)
endfunction()

function(zv_library)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS;PKG" ${ARGN})
  if(NOT A_NAME)
    zv_default_name(A_NAME)
  endif()
  add_library(${A_NAME} STATIC ${A_SOURCES})
  target_include_directories(${A_NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${A_NAME} PUBLIC ${A_DEPS} Threads::Threads)
  zv_pkg(${A_NAME} PUBLIC ${A_PKG})
endfunction()

function(zv_test)
  cmake_parse_arguments(A "SERIAL" "NAME" "SOURCES;DEPS;PKG;LABELS;LOCKS" ${ARGN})
  if(NOT ZORVELT_TESTS)
    return()
  endif()
  set(t test_${A_NAME})
  add_executable(${t} ${A_SOURCES})
  target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${t} PRIVATE ${A_DEPS} zv_test_support GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  zv_pkg(${t} PRIVATE ${A_PKG})
  target_compile_definitions(${t} PRIVATE
    ZV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZV_BINARY_DIR="${CMAKE_BINARY_DIR}"
    ZV_GAME_DIR="${ZV_GAME_DIR}")
  set(extra)
  if(A_SERIAL)
    list(APPEND extra RUN_SERIAL TRUE)
  endif()
  if(A_LOCKS)
    string(REPLACE ";" "\\;" locks "${A_LOCKS}")
    list(APPEND extra RESOURCE_LOCK "${locks}")
  endif()
  gtest_discover_tests(${t} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${A_NAME};${A_LABELS}" ${extra}
    ENVIRONMENT "ZORVELT_BACKEND=headless;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
endfunction()

function(zv_fuzz)
  cmake_parse_arguments(A "" "NAME;CORPUS;RANDOM_INPUTS" "SOURCES;DEPS" ${ARGN})
  set(t fuzz_${A_NAME})
  add_executable(${t} ${A_SOURCES})
  target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${t} PRIVATE ${A_DEPS} zv_test_support)
  if(ZORVELT_FUZZ)
    target_link_options(${t} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz_replay.cpp)
    if(ZORVELT_TESTS)
      set(args)
      if(A_CORPUS)
        list(APPEND args ${CMAKE_CURRENT_SOURCE_DIR}/${A_CORPUS})
      endif()
      if(A_RANDOM_INPUTS)
        list(APPEND args --random=${A_RANDOM_INPUTS})
      endif()
      add_test(NAME fuzz_replay.${A_NAME} COMMAND ${t} ${args})
      set_tests_properties(fuzz_replay.${A_NAME} PROPERTIES LABELS fuzz
        ENVIRONMENT "ZORVELT_BACKEND=headless;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
    endif()
  endif()
endfunction()

function(zv_bench)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS;PKG" ${ARGN})
  set(t bench_${A_NAME})
  add_executable(${t} ${A_SOURCES})
  target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(${t} PRIVATE ${A_DEPS} zv_test_support benchmark::benchmark Threads::Threads)
  zv_pkg(${t} PRIVATE ${A_PKG})
endfunction()

function(zv_tool)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS;PKG" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_include_directories(${A_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS})
  zv_pkg(${A_NAME} PRIVATE ${A_PKG})
  set_target_properties(${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endfunction()
