# Helpers every library, test suite and benchmark uses, and the settings that keep the build fast on
# two cores (see docs/ARCHITECTURE.md, "Build rules").

# --- Build speed -----------------------------------------------------------------------------------
# Unity builds: a target's sources are compiled in batches of PXQ_UNITY_BATCH files per compiler run,
# so the headers they share are read and their templates instantiated once per batch. Off: one
# compiler run per file (what an edit-compile loop on a few files may prefer).
option(PXQ_UNITY "Unity builds of libraries and test binaries" ON)
set(PXQ_UNITY_BATCH 8 CACHE STRING "Source files per unity batch")
# One precompiled header (GoogleTest and the most included toolkit and data-layer headers) shared by
# every test binary and test-support library.
option(PXQ_PCH "Precompiled header for the test targets" ON)
# Test code is compiled at -Og without debug information; the libraries under test keep the build
# type's flags. Debug and RelWithDebInfo builds keep their own flags for the tests too. Test sources
# spend most of their compile time in code generation (each check expands to much code): -Og compiles
# them about a third faster than -O1, while keeping the light optimisation that -O0 drops.
if(CMAKE_BUILD_TYPE MATCHES "^(Debug|RelWithDebInfo)$")
  set(_pxq_test_debug_default ON)
else()
  set(_pxq_test_debug_default OFF)
endif()
option(PXQ_TEST_DEBUG "Compile test targets with the build type's flags (optimisation, debug information)"
  ${_pxq_test_debug_default})
set(PXQ_TEST_FLAGS "-Og;-g0" CACHE STRING "Compile options of test targets when PXQ_TEST_DEBUG is off")
# Source files (paths relative to the source folder) compiled with -ftime-report: the compiler prints
# where the time of each went (parsing, template instantiation, optimisation). Such a file is taken
# out of its unity batch so the report is its own.
set(PXQ_TIME_REPORT "" CACHE STRING "Sources to compile with -ftime-report")

# gold links the large test binaries in about half the time of the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=gold" PXQ_HAVE_GOLD)
if(PXQ_HAVE_GOLD AND NOT PXQ_ASAN)
  add_link_options(-fuse-ld=gold)
endif()

# ccache keeps working with precompiled headers only when it may ignore their time stamps.
if(CCACHE_PROGRAM AND PXQ_PCH)
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
    "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()

# Sources (paths from the source folder) that do not compile beside the other sources of their target:
# a file-local name of theirs is also defined in another source of the same target. Each is compiled on
# its own; renaming the helper instead lets it join its batch again.
set(PXQ_UNITY_SKIP
  src/apps/duv-ev/controllers/applications/app_setup_pages.cpp
  src/apps/duv-ev/controllers/applications/application_uploads.cpp
  src/apps/duv-ev/controllers/base/base_menu.cpp
  src/apps/main/controllers/access_menus.cpp
  src/dalven/dbc/mongo/query.cpp
  src/docstore/update.cpp
  src/docstore/wire_server.cpp
  src/ldap/search.cpp
  src/xlsx/reader.cpp
  src/xlsx/workbook.cpp
  tests/acl/menu_test.cpp
  tests/duvev_acl/role_save_test.cpp
  tests/duvev_helper/files_test.cpp
  tests/duvev_models/store_test.cpp
  tests/duvev_modules/config_test.cpp
  tests/wefta/units_test.cpp
  tests/wefta_template/test_escaping.cpp
  tests/wefta_template/test_language.cpp)

function(_pxq_unity target)
  if(NOT PXQ_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${PXQ_UNITY_BATCH})
  get_target_property(sources ${target} SOURCES)
  foreach(s ${sources})
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
    if(rel IN_LIST PXQ_UNITY_SKIP)
      set_source_files_properties(${s} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

function(_pxq_time_report target)
  if(NOT PXQ_TIME_REPORT)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(s ${sources})
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
    if(rel IN_LIST PXQ_TIME_REPORT)
      set_source_files_properties(${s} PROPERTIES COMPILE_OPTIONS -ftime-report SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# The target that owns the test targets' precompiled header; every test target reuses it, so they all
# share its compile options (the test flags below) and GoogleTest's definitions.
if(PXQ_PCH)
  file(WRITE ${CMAKE_BINARY_DIR}/pxq_test_pch.cpp "// Owner of the test targets' precompiled header.\n")
  add_library(pxq_test_pch STATIC ${CMAKE_BINARY_DIR}/pxq_test_pch.cpp)
  target_include_directories(pxq_test_pch PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(pxq_test_pch PRIVATE GTest::gtest)
  if(NOT PXQ_TEST_DEBUG)
    target_compile_options(pxq_test_pch PRIVATE ${PXQ_TEST_FLAGS})
  endif()
  target_precompile_headers(pxq_test_pch PRIVATE
    <algorithm> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
    <functional> <map> <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string> <string_view>
    <thread> <utility> <vector>
    <gtest/gtest.h>
    <toolkit/error.h> <toolkit/m.h> <toolkit/value.h> <toolkit/record.h> <toolkit/json.h>
    <toolkit/object_id.h> <toolkit/time.h>
    <dalven/connection.h> <dalven/cursor.h> <dalven/filter.h> <dalven/query.h>)
endif()

# Compile settings of everything under tests/: the test flags, the shared precompiled header, unity
# batches.
function(_pxq_test_settings target)
  if(NOT PXQ_TEST_DEBUG)
    target_compile_options(${target} PRIVATE ${PXQ_TEST_FLAGS})
  endif()
  if(PXQ_PCH)
    target_precompile_headers(${target} REUSE_FROM pxq_test_pch)
  endif()
  _pxq_unity(${target})
  _pxq_time_report(${target})
endfunction()

# --- Declarations ------------------------------------------------------------------------------------

# pxq_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One library per folder; headers are included as "<folder>/<file>.h" from src/.
function(pxq_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} Threads::Threads PRIVATE ${A_PRIVATE_LIBS})
  _pxq_unity(${name})
  _pxq_time_report(${name})
endfunction()

# pxq_test_library(<name> SOURCES ... [LIBS ...])
# Fixtures and helpers shared by the test binaries of an area, compiled once (with the test settings)
# instead of into every binary that uses them. Headers are included as "<tests folder>/<file>.h".
function(pxq_test_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PUBLIC ${A_LIBS} GTest::gtest Threads::Threads)
  _pxq_test_settings(${name})
endfunction()

# Suites that drive headless Chromium take one of PXQ_BROWSER_SLOTS browser slots under ctest: each
# browser is several processes and much memory, and on a small machine many at once only slow every
# suite beside them; two at once keep two cores busy while each browser waits for its server. The
# slots are a resource of the file of resources ctest reads, written here and named in CTestTestfile.cmake, so
# a plain `ctest -j N` in the build folder keeps to them.
set(PXQ_BROWSER_SLOTS 2 CACHE STRING "Browser suites ctest runs at once")
file(WRITE ${CMAKE_BINARY_DIR}/pxq_resources.json
  "{\"version\": {\"major\": 1, \"minor\": 0},\n"
  " \"local\": [{\"chromium\": [{\"id\": \"0\", \"slots\": ${PXQ_BROWSER_SLOTS}}]}]}\n")
set(CTEST_RESOURCE_SPEC_FILE ${CMAKE_BINARY_DIR}/pxq_resources.json)

# The longest suites' seconds under `make test` on two cores. ctest starts the costliest suites first
# (a clean build folder holds no times of earlier runs), so that no long suite starts late and keeps the
# run waiting for it alone; suites not named here cost nothing and follow in their order.
set(PXQ_SUITE_COSTS
  test_first_run=94 test_rudev_metric_upload=85 test_webcb_site=77 test_duvev_isolation=72
  test_rudev_acl=47 test_rudev_legacy_menu_site=39 test_rudev_acl_site=33 docstore_test=32
  test_duvev_site=31 test_duvev_dashboard_pages=30)

# The repository's folder for a suite started by hand: ctest names it in PXQ_SOURCE_DIR, and every test
# binary links this one object, which sets the same value when the variable is unset.
add_library(pxq_test_source_dir OBJECT ${CMAKE_SOURCE_DIR}/tests/source_dir_default.cpp)
target_compile_definitions(pxq_test_source_dir PRIVATE PXQ_SOURCE_DIR_DEFAULT="${CMAKE_SOURCE_DIR}")

# pxq_test(<name> SOURCES ... LIBS ... [TIMEOUT seconds] [NO_BROWSER])
# One GoogleTest binary per library, run by ctest as one test per suite binary.
# NO_BROWSER: the suite links a site fixture but never starts a browser, so it takes no browser slot.
function(pxq_test name)
  cmake_parse_arguments(A "NO_BROWSER" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads
    pxq_test_source_dir)
  _pxq_test_settings(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  # A suite's time-out only guards against a hang: a loaded two-core machine may need many times what
  # an idle one does, so no suite gets less than PXQ_TEST_TIMEOUT_FLOOR seconds.
  if(NOT A_TIMEOUT OR A_TIMEOUT LESS PXQ_TEST_TIMEOUT_FLOOR)
    set(A_TIMEOUT ${PXQ_TEST_TIMEOUT_FLOOR})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "PXQ_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  foreach(c ${PXQ_SUITE_COSTS})
    if(c MATCHES "^${name}=([0-9]+)$")
      set_tests_properties(${name} PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
  # Suites that drive headless Chromium link the browser driver, directly or through a site fixture.
  # Their own ports and folders keep them apart; the slots only bound how many browsers run at once.
  if(NOT A_NO_BROWSER AND
     ("browser_driver" IN_LIST A_LIBS OR "duvev_site" IN_LIST A_LIBS OR "webcb_site" IN_LIST A_LIBS))
    set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "chromium:1")
    set_property(GLOBAL APPEND PROPERTY PXQ_BROWSER_SUITES ${name})
  endif()
endfunction()

# pxq_test_after_browser_suites(<test>): the test runs after every browser suite (each records the
# requests its pages send, which the test reads). The list is complete only once every folder is read:
# it is taken at the end of the top folder into a property of the test's target, which the test's
# DEPENDS reads when the build files are written.
function(pxq_test_after_browser_suites name)
  set_tests_properties(${name} PROPERTIES DEPENDS "$<TARGET_PROPERTY:${name},PXQ_RUNS_AFTER>")
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${CMAKE_SOURCE_DIR}\" CALL _pxq_runs_after_browser_suites ${name})")
endfunction()
function(_pxq_runs_after_browser_suites name)
  get_property(suites GLOBAL PROPERTY PXQ_BROWSER_SUITES)
  list(REMOVE_ITEM suites ${name})
  set_property(TARGET ${name} PROPERTY PXQ_RUNS_AFTER ${suites})
endfunction()

# The benchmarks' precompiled header: the benchmark library, GoogleTest (most benchmarks serve their
# routes from a test suite's fixture) and the most included toolkit and data-layer headers. Benchmarks
# are one source each and keep the build type's flags, so the header cannot be the tests' one; without
# it about half of each benchmark's compile time went to reading these headers again.
if(PXQ_PCH AND PXQ_BENCH)
  file(WRITE ${CMAKE_BINARY_DIR}/pxq_bench_pch.cpp "// Owner of the benchmarks' precompiled header.\n")
  add_library(pxq_bench_pch STATIC ${CMAKE_BINARY_DIR}/pxq_bench_pch.cpp)
  target_include_directories(pxq_bench_pch PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(pxq_bench_pch PRIVATE benchmark::benchmark GTest::gtest)
  target_precompile_headers(pxq_bench_pch PRIVATE
    <algorithm> <chrono> <cstdint> <cstdio> <cstdlib> <filesystem> <fstream> <functional> <map> <memory>
    <stdexcept> <string> <utility> <vector>
    <benchmark/benchmark.h> <gtest/gtest.h>
    <toolkit/m.h> <toolkit/value.h> <toolkit/json.h> <toolkit/object_id.h> <toolkit/time.h>
    <dalven/connection.h> <dalven/cursor.h> <dalven/filter.h> <dalven/query.h>)
endif()

# pxq_bench(<name> SOURCES ... LIBS ...)
# Benchmarks keep the build type's flags: they measure optimised code.
function(pxq_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
  if(PXQ_PCH)
    # The header holds GoogleTest, read under its options (-D...): a benchmark without a test fixture gets
    # them too, or the compiler would not use the header for it.
    target_compile_options(${name} PRIVATE $<TARGET_PROPERTY:GTest::gtest,INTERFACE_COMPILE_OPTIONS>)
    target_precompile_headers(${name} REUSE_FROM pxq_bench_pch)
  endif()
  _pxq_time_report(${name})
endfunction()
