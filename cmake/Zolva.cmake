# Build helpers shared by every area.
#
# An area is one folder of the engine built as an OBJECT library from the .cpp files
# directly inside it. Objects (not archives) are linked, so code that registers itself
# from static initialisers always reaches the final program.
#
#   zolva_area(<target> SUBSYSTEM <name> [LIBS <link libraries...>])
#
# Tests of an area live in <area>/Tests/*.cpp and build into one GoogleTest executable
# per subsystem (<name>Tests). Each file in <area>/Tests/Standalone/*.cpp builds into its
# own executable, for behaviour that touches process-wide state. Benchmarks live in
# Benchmarks/<name>/*.cpp and build into <name>Benchmarks (built, not run by the tests).

set(ZOLVA_SANITIZER "" CACHE STRING "Sanitizer to build with (thread, address, undefined or empty)")
option(ZOLVA_BENCHMARKS "Build the benchmark executables" ON)

find_program(ZOLVA_CCACHE ccache)
if(ZOLVA_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${ZOLVA_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ZOLVA_CCACHE})
endif()

find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

add_library(zolva_flags INTERFACE)
target_include_directories(zolva_flags INTERFACE ${PROJECT_SOURCE_DIR})
# -ffp-contract=off: math must give the same bits everywhere (no fused multiply-add).
# -mcx16: 128-bit compare-exchange for the lock-free containers.
# -fcheck-new: the global operator new returns null instead of throwing.
target_compile_options(zolva_flags INTERFACE
  -ffp-contract=off -mcx16 -fcheck-new -fno-strict-aliasing
  -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
target_link_options(zolva_flags INTERFACE -rdynamic)
target_link_libraries(zolva_flags INTERFACE Threads::Threads ${CMAKE_DL_LIBS})
if(ZOLVA_SANITIZER)
  target_compile_options(zolva_flags INTERFACE -fsanitize=${ZOLVA_SANITIZER} -fno-omit-frame-pointer)
  target_link_options(zolva_flags INTERFACE -fsanitize=${ZOLVA_SANITIZER})
endif()

function(zolva_area name)
  cmake_parse_arguments(A "" "SUBSYSTEM" "LIBS" ${ARGN})
  if(NOT A_SUBSYSTEM)
    message(FATAL_ERROR "zolva_area(${name}) needs SUBSYSTEM")
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    # An area whose sources are not written yet still links.
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/Empty.cpp)
  endif()
  add_library(${name} OBJECT ${srcs})
  target_link_libraries(${name} PUBLIC zolva_flags ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY ZOLVA_AREAS ${name})
  get_property(subsystems GLOBAL PROPERTY ZOLVA_SUBSYSTEMS)
  if(NOT A_SUBSYSTEM IN_LIST subsystems)
    set_property(GLOBAL APPEND PROPERTY ZOLVA_SUBSYSTEMS ${A_SUBSYSTEM})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Tests/*.cpp)
  set_property(GLOBAL APPEND PROPERTY ZOLVA_TESTS_${A_SUBSYSTEM} ${tests})
  file(GLOB standalone CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Tests/Standalone/*.cpp)
  set_property(GLOBAL APPEND PROPERTY ZOLVA_STANDALONE_TESTS ${standalone})
endfunction()

# Support code only tests link (log capture, the test main): an OBJECT library that is
# not part of the engine.
function(zolva_test_support name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} OBJECT ${srcs})
  target_link_libraries(${name} PUBLIC zolva_flags GTest::gtest ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY ZOLVA_TEST_SUPPORT ${name})
endfunction()

# A program of the system (the player, the boot program) linking every engine area.
function(zolva_program name)
  set_property(GLOBAL APPEND PROPERTY ZOLVA_PROGRAMS ${name})
  set_property(GLOBAL PROPERTY ZOLVA_PROGRAM_${name} ${ARGN})
endfunction()

function(_zolva_link_engine target)
  get_property(areas GLOBAL PROPERTY ZOLVA_AREAS)
  target_link_libraries(${target} PRIVATE ${areas})
endfunction()

function(_zolva_add_test_exe name)
  add_executable(${name} ${ARGN})
  _zolva_link_engine(${name})
  get_property(support GLOBAL PROPERTY ZOLVA_TEST_SUPPORT)
  target_link_libraries(${name} PRIVATE ${support} GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "ZOLVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

function(zolva_finalize)
  get_property(programs GLOBAL PROPERTY ZOLVA_PROGRAMS)
  foreach(p IN LISTS programs)
    get_property(srcs GLOBAL PROPERTY ZOLVA_PROGRAM_${p})
    add_executable(${p} ${srcs})
    _zolva_link_engine(${p})
  endforeach()

  get_property(subsystems GLOBAL PROPERTY ZOLVA_SUBSYSTEMS)
  foreach(s IN LISTS subsystems)
    get_property(tests GLOBAL PROPERTY ZOLVA_TESTS_${s})
    if(tests)
      _zolva_add_test_exe(${s}Tests ${tests})
    endif()
  endforeach()

  get_property(standalone GLOBAL PROPERTY ZOLVA_STANDALONE_TESTS)
  foreach(t IN LISTS standalone)
    get_filename_component(n ${t} NAME_WE)
    _zolva_add_test_exe(${n} ${t})
  endforeach()

  if(ZOLVA_BENCHMARKS)
    find_package(benchmark REQUIRED)
    file(GLOB bench_dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/Benchmarks/*)
    foreach(d IN LISTS bench_dirs)
      if(IS_DIRECTORY ${d})
        file(GLOB bsrcs CONFIGURE_DEPENDS ${d}/*.cpp)
        if(bsrcs)
          get_filename_component(n ${d} NAME)
          add_executable(${n}Benchmarks ${bsrcs})
          _zolva_link_engine(${n}Benchmarks)
          target_link_libraries(${n}Benchmarks PRIVATE benchmark::benchmark)
        endif()
      endif()
    endforeach()
    # The bundle conversion is measured against Debian's LZMA decoder run directly.
    if(TARGET BundlesBenchmarks)
      target_link_libraries(BundlesBenchmarks PRIVATE lzma)
    endif()
    # The hot-path comparison times the job system against oneTBB in the same process.
    if(TARGET HotPathsBenchmarks)
      find_package(TBB REQUIRED)
      target_link_libraries(HotPathsBenchmarks PRIVATE TBB::tbb)
    endif()
  endif()
endfunction()
