include(GoogleTest)

# Include roots. Code includes "folder/File.h", and a target sees only the folders of the
# libraries it links: each folder gets an include root of its own in the build tree holding
# one symlink named after the folder (build/inc/store/store -> <src>/store). Libraries expose
# their root PUBLIC, so a wrong include (store/ including "device/...") fails to compile.

# keyvane_link_into(<root> <relative-path> <source>): the symlink <root>/<relative-path> -> <source>.
function(keyvane_link_into root rel source)
  set(link ${root}/${rel})
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
    if(current STREQUAL source)
      return()
    endif()
    file(REMOVE ${link})
  endif()
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${source} ${link} SYMBOLIC)
endfunction()

# keyvane_include_root(<target> <PUBLIC|PRIVATE|INTERFACE>): exposes the calling folder.
# Targets of one folder share its root.
function(keyvane_include_root target scope)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "." key "${rel}")
  set(root ${PROJECT_BINARY_DIR}/inc/${key})
  keyvane_link_into(${root} ${rel} ${CMAKE_CURRENT_SOURCE_DIR})
  target_include_directories(${target} ${scope} ${root})
endfunction()

# keyvane_include_files(<target> <scope> <file>...): exposes single headers of the calling
# folder, for a target that may use them but not the rest of the folder.
function(keyvane_include_files target scope)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/inc/${target})
  foreach(f IN LISTS ARGN)
    keyvane_link_into(${root} ${rel}/${f} ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# keyvane_for_size(<target>): optimised builds compile the target for size. The program
# waits on its user and its keyboard, and every page of code it maps stays resident: -Os
# makes its code a third smaller at no cost anyone can see. Code on a per-key or per-frame
# path (the driver service, the live module) keeps the build type's -O2/-O3 (FOR_SPEED).
function(keyvane_for_size target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-Os>)
endfunction()

# keyvane_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [FOR_SPEED])
# One static library per subsystem folder, exposing its folder (see above).
function(keyvane_library name)
  cmake_parse_arguments(ARG "FOR_SPEED" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  keyvane_include_root(${name} PUBLIC)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  if(NOT ARG_FOR_SPEED)
    keyvane_for_size(${name})
  endif()
endfunction()

# keyvane_test(<name> SOURCES ... LIBS ... [LABELS ...] [ENV ...] [TIMEOUT s])
# A GoogleTest program; every TEST becomes a CTest test, discovered when ctest runs.
function(keyvane_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  keyvane_include_root(${name} PRIVATE)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KEYVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KEYVANE_BIN_DIR="${KEYVANE_DATA_OUT}")
  # The tests' own files are built unoptimised: optimising GoogleTest's macros under the
  # sanitizers took most of the build (34 s against 6 s for one file), and the code under
  # test keeps its libraries' flags.
  target_compile_options(${name} PRIVATE -O0)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1" "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp" ${ARG_ENV})
  if(KEYVANE_TSAN)
    # A race fails the test; the suppressions cover uninstrumented system libraries only.
    list(APPEND env "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  # PROPERTIES would split the environment and label lists into separate properties, so
  # they are set by a file that CTest reads after the discovered tests.
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_env.cmake)
  file(WRITE ${env_file}
    "foreach(t IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT \"${env}\" LABELS \"${ARG_LABELS}\")\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()

# keyvane_bench(<name> SOURCES ... LIBS ...): a Google Benchmark program, smoke-run by ctest.
function(keyvane_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;SMOKE_ARGS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  keyvane_include_root(${name} PRIVATE)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE
    KEYVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KEYVANE_BIN_DIR="${KEYVANE_DATA_OUT}")
  if(KEYVANE_TESTS)
    if(NOT ARG_SMOKE_ARGS)
      set(ARG_SMOKE_ARGS --benchmark_min_time=0.01)
    endif()
    add_test(NAME bench.${name}.smoke COMMAND ${name} ${ARG_SMOKE_ARGS})
    set_tests_properties(bench.${name}.smoke PROPERTIES LABELS bench TIMEOUT 300
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  endif()
endfunction()
