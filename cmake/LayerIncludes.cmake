# The layers below and beside the engine reach it only through its entry points: the shell
# (Classes/) and the application plug-ins (Libraries/AppPlugins/) through
# PlatformDependent/iPhonePlayer, and the platform stand-ins (Platform/) not at all. So none of
# their sources includes a header of Runtime/ or Modules/. Tests/ folders are exempt: tests reach
# into the engine to check it.
#
# Included by the project, the check runs at configure time and stops it with the offending
# files. As a script it is a test:
#   cmake -DZOLVA_SOURCE_DIR=<tree> -P cmake/LayerIncludes.cmake     checks the tree
#   cmake -DZOLVA_LAYER_SELFTEST=<empty folder> -P cmake/LayerIncludes.cmake
#                                                  checks the check on fixtures it writes there

set(ZOLVA_LAYER_FOLDERS Classes Libraries/AppPlugins Platform)
set(ZOLVA_ENGINE_INCLUDE_REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Runtime|Modules)/")

# Lists in OUT "<file relative to root>: <include line>" for each engine include of the folders.
function(zolva_find_engine_includes root out)
  set(found)
  foreach(folder IN LISTS ZOLVA_LAYER_FOLDERS)
    file(GLOB_RECURSE sources RELATIVE "${root}"
         "${root}/${folder}/*.h" "${root}/${folder}/*.hpp" "${root}/${folder}/*.inl"
         "${root}/${folder}/*.c" "${root}/${folder}/*.cc" "${root}/${folder}/*.cpp" "${root}/${folder}/*.mm")
    list(SORT sources)
    foreach(source IN LISTS sources)
      if(source MATCHES "(^|/)Tests/")
        continue()
      endif()
      file(STRINGS "${root}/${source}" lines REGEX "${ZOLVA_ENGINE_INCLUDE_REGEX}")
      foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        list(APPEND found "${source}: ${line}")
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(zolva_check_layer_includes root)
  zolva_find_engine_includes("${root}" found)
  if(found)
    list(JOIN found "\n  " text)
    message(FATAL_ERROR "Sources below or beside the engine include engine headers (use the entry points of "
                        "PlatformDependent/iPhonePlayer, or a callback the engine installs):\n  ${text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND ZOLVA_LAYER_SELFTEST)
  # One offending include per kind, and the forms the check must let through.
  set(root "${ZOLVA_LAYER_SELFTEST}")
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/Classes/Direct.cpp" "#include \"Classes/ShellMain.h\"\n#include \"Runtime/Logging/LogAssert.h\"\n")
  file(WRITE "${root}/Classes/UI/Indented.h" "#pragma once\n  #  include <Modules/TextRendering/Public/Font.h>\n")
  file(WRITE "${root}/Platform/HTTP/Client.cpp" "#include \"Runtime/Containers/dynamic_array.h\"\n")
  file(WRITE "${root}/Libraries/AppPlugins/Plugin.cpp" "#include \"Modules/XR/XR.h\"\n")
  file(WRITE "${root}/Classes/Allowed.cpp"
       "#include \"PlatformDependent/iPhonePlayer/EntryPoints.h\"\n#include \"Platform/UIKit/View.h\"\n"
       "// #include \"Runtime/Logging/LogAssert.h\"\n#include \"MyRuntime/Thing.h\"\n")
  file(WRITE "${root}/Classes/Tests/EngineTests.cpp" "#include \"Runtime/Testing/LogCapture.h\"\n")
  file(WRITE "${root}/Platform/Metal/Tests/Standalone/LayerTests.cpp" "#include \"Runtime/Testing/LogCapture.h\"\n")
  file(WRITE "${root}/Runtime/Engine.cpp" "#include \"Modules/XR/XR.h\"\n")
  zolva_find_engine_includes("${root}" found)
  set(expected
      "Classes/Direct.cpp: #include \"Runtime/Logging/LogAssert.h\""
      "Classes/UI/Indented.h: #  include <Modules/TextRendering/Public/Font.h>"
      "Libraries/AppPlugins/Plugin.cpp: #include \"Modules/XR/XR.h\""
      "Platform/HTTP/Client.cpp: #include \"Runtime/Containers/dynamic_array.h\"")
  file(REMOVE_RECURSE "${root}")
  if(NOT found STREQUAL expected)
    list(JOIN found "\n  " got)
    list(JOIN expected "\n  " want)
    message(FATAL_ERROR "The layer check found\n  ${got}\ninstead of\n  ${want}")
  endif()
  message(STATUS "The layer check finds exactly the engine includes of its fixtures")
elseif(CMAKE_SCRIPT_MODE_FILE)
  if(NOT ZOLVA_SOURCE_DIR)
    message(FATAL_ERROR "LayerIncludes.cmake needs -DZOLVA_SOURCE_DIR=<source tree> or -DZOLVA_LAYER_SELFTEST=<folder>")
  endif()
  zolva_check_layer_includes("${ZOLVA_SOURCE_DIR}")
  message(STATUS "No source of ${ZOLVA_LAYER_FOLDERS} includes an engine header")
endif()
