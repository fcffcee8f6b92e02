# Build helpers shared by every area.
#
# An area is one folder of the engine built as an OBJECT library from the .cpp files
# directly inside it. Objects (not archives) are linked, so code that registers itself
# from static initialisers always reaches the final program.
#
#   zolva_area(<target> SUBSYSTEM <name> [LIBS <link libraries...>] [ALONE <files...>])
#
# Tests of an area live in <area>/Tests/*.cpp and build into one GoogleTest executable
# per subsystem (<name>Tests). Each file in <area>/Tests/Standalone/*.cpp builds into its
# own executable, for behaviour that touches process-wide state. Benchmarks live in
# Benchmarks/<name>/*.cpp and build into <name>Benchmarks (built, not run by the tests).
#
# Compile time. These mechanisms apply to every source without any per-area set-up:
# - Batched sources: the .cpp files of one folder (an area, its Tests folder, a benchmark
#   folder) compile in batches of at most ZOLVA_BATCH_SIZE files as one translation unit
#   (a generated file under <build>/.../Batches/ that includes them), so headers are parsed
#   and inline code is generated once per batch. Batches never mix
#   folders: names with internal linkage (static functions, anonymous namespaces,
#   file-level macros) can only clash with files of the same folder. Resolve a clash by
#   giving the helper a more specific name, or name the file in ALONE of its zolva_area
#   (path relative to the area folder, e.g. ALONE Tests/FooTests.cpp) or in zolva_alone()
#   to compile it on its own. Files that #define something before an #include (they
#   configure a header, like XXH_INLINE_ALL; they also skip the precompiled header) and files
#   that define main() are detected and compile on their own.
# - Precompiled headers, built once and reused: cmake/Precompiled/Engine.h (the standard
#   headers most engine sources parse) for areas, programs and benchmarks, and
#   cmake/Precompiled/Tests.h (GoogleTest, the standard headers, log capture) for test sources.
# Configure with -DZOLVA_BATCHED=OFF -DZOLVA_PCH=OFF to compile every file alone (this checks
# that each file includes what it uses).

set(ZOLVA_SANITIZER "" CACHE STRING
  "Sanitizers to build with: address, undefined, address,undefined, thread, or empty")
option(ZOLVA_BENCHMARKS "Build the benchmark executables" ON)
option(ZOLVA_BATCHED "Compile the sources of a folder in batches, one translation unit per batch" ON)
set(ZOLVA_BATCH_SIZE 16 CACHE STRING "Most .cpp files in one batch")
option(ZOLVA_PCH "Precompile the headers that most sources include" ON)
# CI turns this on for its gcc build (tools/test.sh with ZOLVA_WERROR=ON) so that no warning
# lands; it stays off for users, whose newer compilers may warn about more.
option(ZOLVA_WERROR "Treat warnings in the project's own sources as errors (gcc)" OFF)
# Test sources only drive the engine (which keeps the release optimisation); most of their
# compile time at -O3 went to generating code for the test bodies themselves.
set(ZOLVA_TEST_OPTIMIZE "-Og" CACHE STRING "Optimisation flag for test sources")
# Sanitizer builds: engine code at -O1 (readable reports, a much cheaper compile than -O3, and
# instrumented code still fast enough for the threaded tests); test sources at -O0, where the
# instrumentation makes optimising the test bodies the larger part of their compile (a test
# batch: 37 CPU-s at -O1, 27 at -Og, 14 at -O0), while the engine code they drive is checked
# at the same -O1 as before.
set(ZOLVA_SANITIZER_OPTIMIZE "-O1" CACHE STRING "Optimisation flag for engine sources in a sanitizer build")
set(ZOLVA_SANITIZER_TEST_OPTIMIZE "-O0" CACHE STRING "Optimisation flag for test sources in a sanitizer build")
if(ZOLVA_SANITIZER)
  set(zolva_engine_optimize ${ZOLVA_SANITIZER_OPTIMIZE})
  set(zolva_test_optimize ${ZOLVA_SANITIZER_TEST_OPTIMIZE})
else()
  # The build type's -O3.
  set(zolva_engine_optimize "")
  set(zolva_test_optimize ${ZOLVA_TEST_OPTIMIZE})
endif()

find_program(ZOLVA_CCACHE ccache)
if(ZOLVA_CCACHE)
  # ccache caches compiles that use a precompiled header only with the sloppiness
  # pch_defines,time_macros; add them to whatever the user's configuration allows.
  execute_process(COMMAND ${ZOLVA_CCACHE} --get-config sloppiness
                  OUTPUT_VARIABLE zolva_sloppiness OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REPLACE " " "" zolva_sloppiness "${zolva_sloppiness}")
  string(REPLACE "," ";" zolva_sloppiness "${zolva_sloppiness}")
  list(APPEND zolva_sloppiness pch_defines time_macros)
  list(REMOVE_ITEM zolva_sloppiness "")
  list(REMOVE_DUPLICATES zolva_sloppiness)
  list(JOIN zolva_sloppiness "," zolva_sloppiness)
  set(zolva_ccache_env CCACHE_SLOPPINESS=${zolva_sloppiness})
  if(ZOLVA_SANITIZER AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # ccache 4.7 keys a compile on the name of the sanitizer ignorelist (below), not on its
    # content: without this an edited list is served the objects compiled with the old one.
    list(APPEND zolva_ccache_env CCACHE_EXTRAFILES=${PROJECT_SOURCE_DIR}/tools/sanitizers/clang-ignorelist.txt)
  endif()
  find_program(ZOLVA_ENV env REQUIRED)
  set(CMAKE_C_COMPILER_LAUNCHER ${ZOLVA_ENV} ${zolva_ccache_env} ${ZOLVA_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ZOLVA_ENV} ${zolva_ccache_env} ${ZOLVA_CCACHE})
endif()

include(${CMAKE_CURRENT_LIST_DIR}/TestOrder.cmake)

find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

add_library(zolva_flags INTERFACE)
target_include_directories(zolva_flags INTERFACE ${PROJECT_SOURCE_DIR})
# -ffp-contract=off: math must give the same bits everywhere (no fused multiply-add).
# -mcx16: 128-bit compare-exchange for the lock-free containers.
# -fcheck-new: the global operator new returns null instead of throwing.
# -ffunction-sections: one section a function, so that a program's link can lay the code a run
# executes side by side (below).
target_compile_options(zolva_flags INTERFACE
  -ffp-contract=off -mcx16 -fcheck-new -fno-strict-aliasing -ffunction-sections
  -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(ZOLVA_BATCHED AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # A test fixture in an anonymous namespace, included into a batch, is otherwise reported as
  # if it were in a header.
  target_compile_options(zolva_flags INTERFACE -Wno-subobject-linkage)
endif()
if(ZOLVA_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Every project target takes its flags from here; system headers (the standard library,
  # GoogleTest, Google Benchmark) stay exempt as gcc never reports warnings inside them.
  target_compile_options(zolva_flags INTERFACE -Werror)
endif()
# gold links the many test programs in about half the time of the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=gold ZOLVA_HAS_GOLD)
if(ZOLVA_HAS_GOLD)
  target_link_options(zolva_flags INTERFACE -fuse-ld=gold)
endif()
target_link_libraries(zolva_flags INTERFACE Threads::Threads ${CMAKE_DL_LIBS})
if(ZOLVA_SANITIZER)
  # Line tables: readable reports. The optimisation is set per kind of source
  # (zolva_engine_optimize, zolva_test_optimize above): a -O here would come after a target's own
  # and override it.
  set(zolva_san_flags -fsanitize=${ZOLVA_SANITIZER} -fno-omit-frame-pointer)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    list(APPEND zolva_san_flags -gline-tables-only)
    # Checks left out of code we do not own (with the reasons in the file).
    list(APPEND zolva_san_flags -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/tools/sanitizers/clang-ignorelist.txt)
    # Code asks gcc's macros whether it runs instrumented; clang 14 does not define them.
    if(ZOLVA_SANITIZER MATCHES "address")
      list(APPEND zolva_san_flags -D__SANITIZE_ADDRESS__=1)
    endif()
    if(ZOLVA_SANITIZER MATCHES "thread")
      list(APPEND zolva_san_flags -D__SANITIZE_THREAD__=1)
    endif()
  else()
    list(APPEND zolva_san_flags -g1)
  endif()
  if(ZOLVA_SANITIZER MATCHES "undefined")
    # Undefined behaviour fails the test instead of printing a line and going on.
    list(APPEND zolva_san_flags -fno-sanitize-recover=undefined)
  endif()
  target_compile_options(zolva_flags INTERFACE ${zolva_san_flags})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND ZOLVA_SANITIZER STREQUAL "thread")
    # clang links ThreadSanitizer's static runtime together with the runtime's own global
    # operators new and delete, which clash with the engine's (Runtime/Memory/NewDelete.cpp). gcc
    # links the shared runtime, whose operators the program's replace; clang 14's shared runtime
    # crashes at start-up here. So the static runtime is linked by hand, without its C++ part.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                    OUTPUT_VARIABLE zolva_rt_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(zolva_tsan_rt ${zolva_rt_dir}/libclang_rt.tsan-${CMAKE_SYSTEM_PROCESSOR}.a)
    if(NOT EXISTS ${zolva_tsan_rt})
      message(FATAL_ERROR "ThreadSanitizer runtime not found: ${zolva_tsan_rt}")
    endif()
    target_link_options(zolva_flags INTERFACE
      "SHELL:-Wl,--whole-archive ${zolva_tsan_rt} -Wl,--no-whole-archive"
      "SHELL:-Wl,--dynamic-list=${zolva_tsan_rt}.syms")
    target_link_libraries(zolva_flags INTERFACE rt m)
  else()
    target_link_options(zolva_flags INTERFACE -fsanitize=${ZOLVA_SANITIZER})
  endif()
endif()

# The runtime options every test runs with in a sanitizer build. Leak checking stays on; the
# suppression files in tools/sanitizers list what deliberately outlives shut-down. ctest sets
# them for every test of the build folder (a user's own *SAN_OPTIONS come after and win);
# "source <build>/SanitizerEnvironment.sh" sets them for running a program by hand.
# Stack-use-after-return detection stays off: it moves local variables into frames on the heap,
# where the managed runtime's collector, which finds references by scanning thread stacks, does
# not look, so it would free script objects that locals still refer to.
# The runtime's tracking of dynamic TLS blocks stays off: once Mesa's driver has drawn with shadow
# samplers, the main thread's record of them holds a garbage range, and the leak check at exit
# crashes reading it ("Tracer caught signal 11") after every test has passed.
if(ZOLVA_SANITIZER)
  set(zolva_supp ${PROJECT_SOURCE_DIR}/tools/sanitizers)
  set(zolva_san_env
    ASAN_OPTIONS "detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=0:check_initialization_order=1:intercept_tls_get_addr=0"
    LSAN_OPTIONS "suppressions=${zolva_supp}/lsan.supp:print_suppressions=0"
    UBSAN_OPTIONS "print_stacktrace=1:halt_on_error=1:suppressions=${zolva_supp}/ubsan.supp"
    TSAN_OPTIONS "second_deadlock_stack=1:suppressions=${zolva_supp}/tsan.supp")
  set(zolva_ctest "")
  set(zolva_sh "")
  while(zolva_san_env)
    list(POP_FRONT zolva_san_env var value)
    string(APPEND zolva_ctest "set(ENV{${var}} \"${value}:\$ENV{${var}}\")\n")
    string(APPEND zolva_sh "export ${var}=\"${value}\${${var}:+:\$${var}}\"\n")
  endwhile()
  file(WRITE ${CMAKE_BINARY_DIR}/SanitizerEnvironment.cmake "${zolva_ctest}")
  file(WRITE ${CMAKE_BINARY_DIR}/SanitizerEnvironment.sh "${zolva_sh}")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
               ${CMAKE_BINARY_DIR}/SanitizerEnvironment.cmake)
endif()

# Targets that only produce a precompiled header for others to reuse (a precompiled header is
# valid only with the same flags, so each is compiled like its users): zolva_pch_engine for
# engine sources at the release optimisation, zolva_pch_tests for test sources.
if(ZOLVA_PCH)
  add_library(zolva_pch_engine OBJECT ${PROJECT_SOURCE_DIR}/cmake/Empty.cpp)
  target_link_libraries(zolva_pch_engine PUBLIC zolva_flags)
  target_compile_options(zolva_pch_engine PRIVATE ${zolva_engine_optimize})
  target_precompile_headers(zolva_pch_engine PRIVATE ${PROJECT_SOURCE_DIR}/cmake/Precompiled/Engine.h)
  add_library(zolva_pch_tests OBJECT ${PROJECT_SOURCE_DIR}/cmake/Empty.cpp)
  target_link_libraries(zolva_pch_tests PUBLIC zolva_flags GTest::gtest)
  target_compile_options(zolva_pch_tests PRIVATE ${zolva_test_optimize})
  target_precompile_headers(zolva_pch_tests PRIVATE ${PROJECT_SOURCE_DIR}/cmake/Precompiled/Tests.h)
  # Never from ccache: a header compiled in another checkout records that checkout's paths, so
  # #pragma once no longer matches the headers found here and every test source fails with
  # redefinitions.
  set_target_properties(zolva_pch_tests PROPERTIES CXX_COMPILER_LAUNCHER "")
endif()

# Sets <out> when <file> must be its own translation unit: "configures" when it #defines a
# macro before an #include (configuring a header that the precompiled header or an earlier
# file of its batch may have included already; it also compiles without the precompiled
# header), "main" when it defines main(); FALSE otherwise.
function(_zolva_needs_own_unit out file)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*(define|include)[ \t]|(^|[ \t])main[ \t]*\\(")
  set(seen_define FALSE)
  foreach(l IN LISTS lines)
    if(l MATCHES "^[ \t]*#[ \t]*define")
      set(seen_define TRUE)
    elseif(l MATCHES "^[ \t]*#[ \t]*include")
      if(seen_define)
        set(${out} configures PARENT_SCOPE)
        return()
      endif()
    elseif(l MATCHES "^[^/]*[ \t]main[ \t]*\\(")
      set(${out} main PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# clang 14 cannot emit UndefinedBehaviorSanitizer's function-type check for a coroutine when
# every function has a section of its own (-ffunction-sections): the check's data in the
# coroutine's split parts names the function across sections, and the assembler stops with
# "Cannot represent a difference across sections". Sources that hold a coroutine (the script
# layer's and some of their tests) are compiled without that one check there, and so is a batch
# that includes one; every other check stays on.
set(ZOLVA_COROUTINES_WITHOUT_FUNCTION_CHECK FALSE)
if(ZOLVA_SANITIZER MATCHES "undefined" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 15)
  set(ZOLVA_COROUTINES_WITHOUT_FUNCTION_CHECK TRUE)
endif()

# Sets <out> to TRUE when one of <files> holds a coroutine (co_await, co_yield or co_return), when
# that matters (above); FALSE otherwise.
function(_zolva_has_coroutine out)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT ZOLVA_COROUTINES_WITHOUT_FUNCTION_CHECK)
    return()
  endif()
  foreach(f IN LISTS ARGN)
    file(STRINGS ${f} lines REGEX "(^|[^A-Za-z0-9_])co_(await|yield|return)([^A-Za-z0-9_]|$)" LIMIT_COUNT 1)
    if(lines)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Writes one batch of <target>: a generated source including <files> in order; the files
# themselves stay listed but are not compiled on their own. A batch of one is left alone.
function(_zolva_write_batch target group index files)
  list(LENGTH files count)
  _zolva_has_coroutine(coroutine ${files})
  if(count LESS 2)
    if(coroutine)
      set_property(SOURCE ${files} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=function)
    endif()
    return()
  endif()
  set(content "// Generated: one translation unit for several sources of one folder.\n")
  foreach(f IN LISTS files)
    string(APPEND content "#include \"${f}\"\n")
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/Batches/${target}/${group}_${index}.cpp)
  # Written only when the list changes, so a reconfigure does not rebuild every batch.
  file(CONFIGURE OUTPUT ${out} CONTENT "${content}" @ONLY)
  target_sources(${target} PRIVATE ${out})
  set_source_files_properties(${files} PROPERTIES HEADER_FILE_ONLY ON)
  if(coroutine)
    set_property(SOURCE ${out} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=function)
  endif()
endfunction()

# Puts the .cpp sources of <target> into batches (see above) and uses the shared precompiled
# header of its kind (<kind> is "engine" or "tests"). Runs in the directory that created
# <target>: source properties are per directory.
function(_zolva_compile_fast target kind)
  get_target_property(srcs ${target} SOURCES)
  get_property(alone GLOBAL PROPERTY ZOLVA_ALONE)
  if(kind STREQUAL "tests")
    target_compile_options(${target} PRIVATE ${zolva_test_optimize})
  else()
    target_compile_options(${target} PRIVATE ${zolva_engine_optimize})
  endif()
  if(ZOLVA_PCH)
    target_precompile_headers(${target} REUSE_FROM zolva_pch_${kind})
  endif()
  set(dirs "")
  foreach(s IN LISTS srcs)
    if(NOT s MATCHES "\\.cpp$")
      continue()
    endif()
    _zolva_needs_own_unit(own ${s})
    if(own STREQUAL "configures")
      # The precompiled header would come before the file's own #define.
      set_source_files_properties(${s} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    if(own OR s IN_LIST alone OR NOT ZOLVA_BATCHED)
      _zolva_has_coroutine(coroutine ${s})
      if(coroutine)
        set_property(SOURCE ${s} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=function)
      endif()
      continue()
    endif()
    get_filename_component(d ${s} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${d}" key)
    list(APPEND zolva_batch_${key} ${s})
    list(APPEND dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(d IN LISTS dirs)
    string(MAKE_C_IDENTIFIER "${d}" key)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${d})
    string(MAKE_C_IDENTIFIER "${rel}" group)
    set(index 0)
    set(pending "")
    foreach(s IN LISTS zolva_batch_${key})
      list(APPEND pending ${s})
      list(LENGTH pending count)
      if(count EQUAL ZOLVA_BATCH_SIZE)
        _zolva_write_batch(${target} ${group} ${index} "${pending}")
        math(EXPR index "${index} + 1")
        set(pending "")
      endif()
    endforeach()
    _zolva_write_batch(${target} ${group} ${index} "${pending}")
  endforeach()
endfunction()

# Names sources (relative to the calling folder) that compile on their own, outside the
# batches: for a file whose file-local names clash with another file of its folder.
function(zolva_alone)
  foreach(f IN LISTS ARGN)
    get_filename_component(abs ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${abs})
      message(FATAL_ERROR "zolva_alone(${f}): no such file in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    set_property(GLOBAL APPEND PROPERTY ZOLVA_ALONE ${abs})
  endforeach()
endfunction()

function(zolva_area name)
  cmake_parse_arguments(A "" "SUBSYSTEM" "LIBS;ALONE" ${ARGN})
  if(NOT A_SUBSYSTEM)
    message(FATAL_ERROR "zolva_area(${name}) needs SUBSYSTEM")
  endif()
  zolva_alone(${A_ALONE})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    # An area whose sources are not written yet still links.
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/Empty.cpp)
  endif()
  add_library(${name} OBJECT ${srcs})
  target_link_libraries(${name} PUBLIC zolva_flags ${A_LIBS})
  _zolva_compile_fast(${name} engine)
  set_property(GLOBAL APPEND PROPERTY ZOLVA_AREAS ${name})
  set_property(GLOBAL PROPERTY ZOLVA_AREA_DIR_${name} ${CMAKE_CURRENT_SOURCE_DIR})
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
  cmake_parse_arguments(A "" "" "LIBS;ALONE" ${ARGN})
  zolva_alone(${A_ALONE})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} OBJECT ${srcs})
  target_link_libraries(${name} PUBLIC zolva_flags GTest::gtest ${A_LIBS})
  _zolva_compile_fast(${name} tests)
  set_property(GLOBAL APPEND PROPERTY ZOLVA_TEST_SUPPORT ${name})
endfunction()

# A program of the system (the player, the boot program) linking every engine area.
#   zolva_program(name sources... [CODE_ORDER file])
# CODE_ORDER: the code sections a run executes (tools/order_code.sh writes the player's), laid
# side by side at the start of the program's code, so that the pages a run faults in hold little
# code it never runs.
function(zolva_program name)
  cmake_parse_arguments(P "" "CODE_ORDER" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ZOLVA_PROGRAMS ${name})
  set_property(GLOBAL PROPERTY ZOLVA_PROGRAM_${name} ${P_UNPARSED_ARGUMENTS})
  set_property(GLOBAL PROPERTY ZOLVA_PROGRAM_ORDER_${name} ${P_CODE_ORDER})
endfunction()

function(_zolva_link_engine target)
  get_property(areas GLOBAL PROPERTY ZOLVA_AREAS)
  target_link_libraries(${target} PRIVATE ${areas})
endfunction()

# The folders of the engine's lower layers, and the folders above them that no source there
# refers to (the sanitizer build's link checks it: a lower-layer source naming one of their
# functions would leave it undefined). In a sanitizer build a test program whose sources all lie
# in the lower layers links the engine without the upper folders' areas, so CI's sanitized run of
# the engine's threaded and parsing tests does not compile the app, the code that grows fastest.
# The app's own tests link it as before. Normal builds link every area into every program (they
# compile all of them anyway).
set(ZOLVA_LOWER_LAYERS Runtime Platform PlatformDependent Modules)
set(ZOLVA_UPPER_FOLDERS Scripts/App)

# Links <target> with every area, or, in a sanitizer build when every one of <sources> lies in
# the lower layers, with every area outside the upper folders.
function(_zolva_link_engine_for_tests target)
  get_property(areas GLOBAL PROPERTY ZOLVA_AREAS)
  set(lower ${ZOLVA_SANITIZER})
  foreach(s IN LISTS ARGN)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${s})
    string(REGEX REPLACE "/.*" "" top "${rel}")
    if(NOT top IN_LIST ZOLVA_LOWER_LAYERS)
      set(lower FALSE)
    endif()
  endforeach()
  if(lower)
    set(kept "")
    foreach(a IN LISTS areas)
      get_property(dir GLOBAL PROPERTY ZOLVA_AREA_DIR_${a})
      set(upper FALSE)
      foreach(f IN LISTS ZOLVA_UPPER_FOLDERS)
        string(FIND "${dir}/" "${PROJECT_SOURCE_DIR}/${f}/" at)
        if(at EQUAL 0)
          set(upper TRUE)
        endif()
      endforeach()
      if(NOT upper)
        list(APPEND kept ${a})
      endif()
    endforeach()
    set(areas ${kept})
  endif()
  target_link_libraries(${target} PRIVATE ${areas})
endfunction()

function(_zolva_add_test_exe name)
  add_executable(${name} ${ARGN})
  _zolva_link_engine_for_tests(${name} ${ARGN})
  get_property(support GLOBAL PROPERTY ZOLVA_TEST_SUPPORT)
  # Tests make and check their media fixtures with FFmpeg and libsndfile directly.
  target_link_libraries(${name} PRIVATE ${support} GTest::gtest GTest::gmock zolva_ffmpeg_link sndfile)
  # Tests supply functions the engine looks up by name (the thread quality-of-service call).
  target_link_options(${name} PRIVATE -rdynamic)
  _zolva_compile_fast(${name} tests)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "ZOLVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  # CI's shuffled second run takes the programs whose cases can depend on their order.
  zolva_order_can_matter(order ${ARGN})
  if(order)
    set_tests_properties(${name} PROPERTIES LABELS shuffled)
  endif()
endfunction()


function(zolva_finalize)
  get_property(programs GLOBAL PROPERTY ZOLVA_PROGRAMS)
  foreach(p IN LISTS programs)
    get_property(srcs GLOBAL PROPERTY ZOLVA_PROGRAM_${p})
    # No -rdynamic here: the programs export only what their libraries refer to (operator new and
    # delete among them), which keeps the symbol table every library load searches first small.
    add_executable(${p} ${srcs})
    _zolva_link_engine(${p})
    _zolva_compile_fast(${p} engine)
    get_property(order GLOBAL PROPERTY ZOLVA_PROGRAM_ORDER_${p})
    if(order AND ZOLVA_HAS_GOLD)
      target_link_options(${p} PRIVATE -Wl,--section-ordering-file=${order})
      set_property(TARGET ${p} APPEND PROPERTY LINK_DEPENDS ${order})
    endif()
    target_link_options(${p} PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/program-symbols.map)
    set_property(TARGET ${p} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/program-symbols.map)
  endforeach()

  get_property(subsystems GLOBAL PROPERTY ZOLVA_SUBSYSTEMS)
  foreach(s IN LISTS subsystems)
    get_property(tests GLOBAL PROPERTY ZOLVA_TESTS_${s})
    if(tests)
      _zolva_add_test_exe(${s}Tests ${tests})
    endif()
  endforeach()

  # The sound kit's tests decode and encode their clips with libsndfile, independently of the kit.
  if(TARGET FMODTests)
    target_link_libraries(FMODTests PRIVATE sndfile)
  endif()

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
          target_link_options(${n}Benchmarks PRIVATE -rdynamic)
          _zolva_compile_fast(${n}Benchmarks engine)
        endif()
      endif()
    endforeach()
    # The movie decoding benchmark encodes its clips with FFmpeg directly.
    if(TARGET VideoBenchmarks)
      target_link_libraries(VideoBenchmarks PRIVATE zolva_ffmpeg_link)
    endif()
    # The bundle conversion is measured against Debian's LZMA decoder run directly.
    if(TARGET BundlesBenchmarks)
      target_link_libraries(BundlesBenchmarks PRIVATE lzma)
    endif()
    # The mixer is measured against libsamplerate's linear converter, the decoder against
    # libsndfile's.
    if(TARGET AudioBenchmarks)
      target_link_libraries(AudioBenchmarks PRIVATE samplerate sndfile)
    endif()
    # The hot-path comparison and the job benchmarks time the job system against oneTBB in the
    # same process.
    foreach(tbb_bench HotPathsBenchmarks CoreRuntimeBenchmarks)
      if(TARGET ${tbb_bench})
        find_package(TBB REQUIRED)
        target_link_libraries(${tbb_bench} PRIVATE TBB::tbb)
      endif()
    endforeach()
    # The 2D solver's tree, polygon manifolds and parallel step, and the 2D module's ray queries,
    # are measured against Debian's Chipmunk2D (libchipmunk-dev, installed by tools/setup.sh),
    # linked by these programs only.
    foreach(chipmunk_bench Physics2DSolverBenchmarks Physics2DCollidersBenchmarks)
      if(TARGET ${chipmunk_bench})
        find_path(ZOLVA_CHIPMUNK_INCLUDE chipmunk/chipmunk.h)
        find_library(ZOLVA_CHIPMUNK_LIBRARY chipmunk)
        if(NOT ZOLVA_CHIPMUNK_INCLUDE OR NOT ZOLVA_CHIPMUNK_LIBRARY)
          message(FATAL_ERROR "${chipmunk_bench} needs libchipmunk-dev (chipmunk/chipmunk.h and libchipmunk); run tools/setup.sh")
        endif()
        target_include_directories(${chipmunk_bench} SYSTEM PRIVATE ${ZOLVA_CHIPMUNK_INCLUDE})
        target_link_libraries(${chipmunk_bench} PRIVATE ${ZOLVA_CHIPMUNK_LIBRARY})
      endif()
    endforeach()
    # The GUI's layout frame is measured against Debian's Dear ImGui 1.86 (libimgui-dev, and the
    # stb library it links, installed by tools/setup.sh) building the same controls into its draw
    # lists; linked by this program only.
    if(TARGET IMGUILayoutBenchmarks)
      find_path(ZOLVA_IMGUI_INCLUDE imgui.h PATH_SUFFIXES imgui)
      find_library(ZOLVA_IMGUI_LIBRARY imgui)
      find_library(ZOLVA_STB_LIBRARY stb)
      if(NOT ZOLVA_IMGUI_INCLUDE OR NOT ZOLVA_IMGUI_LIBRARY OR NOT ZOLVA_STB_LIBRARY)
        message(FATAL_ERROR "IMGUILayoutBenchmarks needs libimgui-dev (imgui/imgui.h, libimgui and libstb); run tools/setup.sh")
      endif()
      target_include_directories(IMGUILayoutBenchmarks SYSTEM PRIVATE ${ZOLVA_IMGUI_INCLUDE})
      target_link_libraries(IMGUILayoutBenchmarks PRIVATE ${ZOLVA_IMGUI_LIBRARY} ${ZOLVA_STB_LIBRARY})
    endif()
    # The realtime-GI solve is measured against the same per-system loop under oneTBB.
    if(TARGET GIBenchmarks)
      find_package(TBB REQUIRED)
      target_link_libraries(GIBenchmarks PRIVATE TBB::tbb)
    endif()
    # The director's parallel graph evaluation is measured against oneTBB's parallel_for.
    if(TARGET DirectorBenchmarks)
      find_package(TBB REQUIRED)
      target_link_libraries(DirectorBenchmarks PRIVATE TBB::tbb)
    endif()
  endif()
endfunction()
