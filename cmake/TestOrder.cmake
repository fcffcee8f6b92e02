# Which test programs CI runs a second time in a shuffled order (ctest label "shuffled"): those
# whose cases can depend on the order they run in. Left out are a program of one case (a shuffle
# keeps its order) and a program that runs the player in processes of its own through the
# run-test support (the app bundle, main scene and cube capture runs: each case reads what a child
# process left in its own folders, and the program keeps nothing else between cases), unless one
# of its sources also runs the shell in the test's own process. A TEST macro on a #define line,
# TEST_P and typed tests count as many cases.
#
# Included by cmake/Zolva.cmake. As a script it is a test:
#   cmake -DZOLVA_TEST_ORDER_SELFTEST=<empty folder> -P cmake/TestOrder.cmake
#                                       checks the rule on fixtures it writes there

# Sets <out> to TRUE when the cases of a test program made of the source files in ARGN can depend
# on their order, FALSE otherwise.
function(zolva_order_can_matter out)
  set(cases 0)
  set(player_process FALSE)
  set(in_process FALSE)
  set(shell_calls "RunShellWithArguments|RunShellInChildProcess|CaptureSampleFrameTwo|ZolvaShellMain")
  set(case_macro "(^|[^A-Za-z0-9_])(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\(")
  foreach(f IN LISTS ARGN)
    file(STRINGS ${f} lines REGEX "${case_macro}|RunSupport\\.h|${shell_calls}")
    foreach(l IN LISTS lines)
      if(l MATCHES "#[ \t]*include[ \t]*\"Classes/Tests/(AppBundle|MainScene|CubeCapture)RunSupport\\.h\"")
        set(player_process TRUE)
      elseif(l MATCHES "${shell_calls}")
        set(in_process TRUE)
      elseif(l MATCHES "^[ \t]*#[ \t]*define|(^|[^A-Za-z0-9_])(TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\(")
        set(cases 2)
      elseif(l MATCHES "(^|[^A-Za-z0-9_])(TEST|TEST_F)[ \t]*\\(")
        math(EXPR cases "${cases} + 1")
      endif()
    endforeach()
  endforeach()
  if(cases LESS 2 OR (player_process AND NOT in_process))
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND ZOLVA_TEST_ORDER_SELFTEST)
  set(root "${ZOLVA_TEST_ORDER_SELFTEST}")
  file(REMOVE_RECURSE "${root}")
  set(app "#include \"Classes/Tests/AppBundleRunSupport.h\"\n")
  set(two "TEST_F(AppBundleRun, First) {}\nTEST_F(AppBundleRun, Second) {}\n")
  # Each fixture: a name, whether its order can matter, then its files' contents.
  set(fixtures
      "one-case|FALSE|TEST(Suite, Only) { EXPECT_TEST(1) }\n// a MY_TEST( helper and TEST_FOO( are no cases\nMY_TEST(x)\nTEST_FOO(y)\n"
      "two-cases|TRUE|TEST(Suite, First) {}\n  TEST (Suite, Second) {}\n"
      "two-files|TRUE|TEST(Suite, First) {}\n|TEST_F(Fixture, Second) {}\n"
      "parameterised|TRUE|TEST_P(Params, One) {}\n"
      "typed|TRUE|TYPED_TEST(Typed, One) {}\n"
      "macro|TRUE|#define CASE(name) TEST(Suite, name) {}\nCASE(a)\nCASE(b)\n"
      "player-process|FALSE|${app}${two}"
      "player-process-main-scene|FALSE|#include \"Classes/Tests/MainSceneRunSupport.h\"\n${two}"
      "player-process-cube|FALSE|#include \"Classes/Tests/CubeCaptureRunSupport.h\"\n${two}"
      "player-process-and-shell-in-process|TRUE|${app}${two}|int f() { return RunShellWithArguments({}) }\n"
      "player-process-and-child-shell|TRUE|${app}${two}ShellChildRun r = RunShellInChildProcess(args, folder)\n"
      "in-process-capture|TRUE|#include \"Classes/Tests/CaptureRunSupport.h\"\n${two}"
      "player-process-one-case|FALSE|${app}TEST_F(AppBundleRun, Only) {}\n")
  set(failures "")
  foreach(fixture IN LISTS fixtures)
    string(REPLACE "|" ";" parts "${fixture}")
    list(POP_FRONT parts name expected)
    set(files "")
    set(index 0)
    foreach(content IN LISTS parts)
      set(file "${root}/${name}/Source${index}.cpp")
      file(WRITE "${file}" "${content}")
      list(APPEND files "${file}")
      math(EXPR index "${index} + 1")
    endforeach()
    zolva_order_can_matter(got ${files})
    if(NOT got STREQUAL expected)
      list(APPEND failures "${name}: ${got}, not ${expected}")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${root}")
  if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "The shuffle rule decided\n  ${text}")
  endif()
  message(STATUS "The shuffle rule decides every fixture as expected")
endif()
