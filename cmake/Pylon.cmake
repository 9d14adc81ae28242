# Helpers that keep every folder's CMakeLists.txt a few lines long.

# pylon_library(<name> DEPS <targets...> [EXCLUDE <files...>]): a static library of every .cpp in the
# calling folder, named pylon_<name>, with the repository root on its include path.
function(pylon_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(NOT sources)
    # A folder with headers only so far.
    add_library(pylon_${name} INTERFACE)
    target_include_directories(pylon_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(pylon_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(pylon_${name} STATIC ${sources})
  target_include_directories(pylon_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(pylon_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# pylon_test(<name> LIBS <targets...> [SHARDS <n>]): one GoogleTest program of every .cpp in the
# calling folder, registered with CTest; a long program is registered as n shards, so CTest runs
# its parts in parallel and a rerun repeats only the part that failed.
function(pylon_test name)
  cmake_parse_arguments(ARG "" "SHARDS" "LIBS;DEFS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} pylon_test_support GTest::gtest_main
                        GTest::gmock)
  target_compile_definitions(test_${name} PRIVATE ${ARG_DEFS})
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND test_${name} --gtest_brief=1)
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${name}_${shard} COMMAND test_${name} --gtest_brief=1)
    # The long programs run the instrument's threads, which pin themselves to the board's two
    # CPUs: each shard gets two CPUs of its own, or every shard's threads pile onto CPUs 0 and 1
    # (a thread whose CPU is outside the shard's set runs there as an ordinary thread).
    set_tests_properties(
      ${name}_${shard}
      PROPERTIES ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}"
                 PROCESSORS 2 PROCESSOR_AFFINITY ON)
  endforeach()
endfunction()

# pylon_bench(<name> LIBS <targets...>): one Google Benchmark program of every .cpp in the
# calling folder; a short smoke run is registered with CTest so the harness stays working.
function(pylon_bench name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(bench_${name} ${sources})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
  if(PYLON_BUILD_TESTS AND NOT PYLON_SANITIZE)
    add_test(NAME bench_${name} COMMAND bench_${name} --benchmark_min_time=0.001)
    set_tests_properties(bench_${name} PROPERTIES LABELS bench)
  endif()
endfunction()
