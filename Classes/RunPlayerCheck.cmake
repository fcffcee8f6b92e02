# Runs the player once and checks its exit status and output.
#   cmake -DPLAYER=<exe> -DARGS=<a;b> -DEXPECT_EXIT=<n> -DEXPECT_TEXT=<text> [-DFORBID_TEXT=<text;text>] -P RunPlayerCheck.cmake
#   [-DSELF_LINK=<path>]: <path> and <path>.other are first made symbolic links to each other.
if(DEFINED SELF_LINK)
  file(REMOVE ${SELF_LINK} ${SELF_LINK}.other)
  file(CREATE_LINK ${SELF_LINK}.other ${SELF_LINK} SYMBOLIC)
  file(CREATE_LINK ${SELF_LINK} ${SELF_LINK}.other SYMBOLIC)
endif()
#   [-DREADME=<README.md> -DSESSION=<file>]: the README's "session" example is written to <file>
#   and given to the player with --input, so the example is run exactly as the README shows it;
#   [-DSESSION_BLOCK=<name>] takes the block fenced as <name> instead ("session" when not given).
if(DEFINED README)
  if(NOT DEFINED SESSION_BLOCK)
    set(SESSION_BLOCK session)
  endif()
  file(READ ${README} readme)
  string(FIND "${readme}" "```${SESSION_BLOCK}\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${README} has no ${SESSION_BLOCK} example")
  endif()
  string(LENGTH "```${SESSION_BLOCK}\n" fence)
  math(EXPR start "${start} + ${fence}")
  string(SUBSTRING "${readme}" ${start} -1 rest)
  string(FIND "${rest}" "```" stop)
  string(SUBSTRING "${rest}" 0 ${stop} example)
  file(WRITE ${SESSION} "${example}")
  list(APPEND ARGS --input ${SESSION})
endif()
# Each check runs in a private sandbox of its own unless it names one (the default sandbox is
# the user's, kept between runs).
set(SANDBOX_ARGS --temporary-sandbox)
if("${ARGS}" MATCHES "--sandbox" OR DEFINED KEEP_DEFAULT_SANDBOX)
  set(SANDBOX_ARGS)
endif()
# The private sandbox goes to memory where the machine has it: the download cache syncs its
# writes, and on a busy disk one sync can outlast a short run.
if(SANDBOX_ARGS AND IS_DIRECTORY /dev/shm)
  set(ENV{TMPDIR} /dev/shm)
endif()
execute_process(COMMAND ${PLAYER} ${ARGS} ${SANDBOX_ARGS}
                RESULT_VARIABLE status
                OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
message("${out}${err}")
if(NOT "${status}" STREQUAL "${EXPECT_EXIT}")
  message(FATAL_ERROR "exit status ${status}, expected ${EXPECT_EXIT}")
endif()
string(FIND "${out}${err}" "${EXPECT_TEXT}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "output lacks: ${EXPECT_TEXT}")
endif()
if(DEFINED EXPECT_REGEX)
  string(REPLACE "\n" " " flat "${out}${err}")
  if(NOT flat MATCHES "${EXPECT_REGEX}")
    message(FATAL_ERROR "output does not match: ${EXPECT_REGEX}")
  endif()
endif()
# FORBID_TEXT may list several texts (separated by ";"); none may appear.
foreach(text IN LISTS FORBID_TEXT)
  string(FIND "${out}${err}" "${text}" forbidden)
  if(NOT forbidden EQUAL -1)
    message(FATAL_ERROR "output has: ${text}")
  endif()
endforeach()
