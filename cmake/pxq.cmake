# Helpers every library, test suite and benchmark uses.

# pxq_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One library per folder; headers are included as "<folder>/<file>.h" from src/.
function(pxq_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} Threads::Threads PRIVATE ${A_PRIVATE_LIBS})
endfunction()

# pxq_test(<name> SOURCES ... LIBS ... [TIMEOUT seconds])
# One GoogleTest binary per library, run by ctest as one test per suite binary.
function(pxq_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  # A suite's time-out only guards against a hang: a loaded two-core machine may need many times what
  # an idle one does, so no suite gets less than PXQ_TEST_TIMEOUT_FLOOR seconds.
  if(NOT A_TIMEOUT OR A_TIMEOUT LESS PXQ_TEST_TIMEOUT_FLOOR)
    set(A_TIMEOUT ${PXQ_TEST_TIMEOUT_FLOOR})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "PXQ_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  # Suites that drive headless Chromium (they link the browser driver, directly or through the site
  # fixture) take turns: each browser is several processes and much memory, and on a small machine
  # several at once only slow every suite beside them. Their own ports and folders keep them apart anyway.
  if("browser_driver" IN_LIST A_LIBS OR "duvev_site" IN_LIST A_LIBS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK chromium)
  endif()
endfunction()

# pxq_bench(<name> SOURCES ... LIBS ...)
function(pxq_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
