# The placeholder file holds only bare placeholders of subsystems not built yet: every class the
# header declares is bare (a constructor and nothing else), and the source registers exactly
# those classes. A class with fields, or one registered there but declared elsewhere, belongs to
# a built subsystem and moves into its own area's file.
#   cmake -DHEADER=<placeholder header> -DSOURCE=<placeholder source> -P cmake/PlaceholderClasses.cmake

cmake_minimum_required(VERSION 3.25)
if(NOT HEADER OR NOT SOURCE)
  message(FATAL_ERROR "PlaceholderClasses.cmake needs -DHEADER=<header> -DSOURCE=<source>")
endif()
file(READ "${HEADER}" header)
file(READ "${SOURCE}" source)

set(problems)
string(REGEX MATCHALL "\nclass [A-Za-z0-9_]+[^\n]*" heads "${header}")
set(declared)
foreach(head IN LISTS heads)
  string(REGEX REPLACE "^\nclass ([A-Za-z0-9_]+).*" "\\1" name "${head}")
  string(REGEX MATCH "\nclass ${name} : public ([A-Za-z0-9_]+)\n{\n    ZOLVA_DECLARE_CLASS\\(${name}, [A-Za-z0-9_]+\\)\npublic:\n    ${name}\\(MemLabelId label, ObjectCreationMode mode\\) : Super\\(label, mode\\) {}\n};\n" bare "${header}")
  if(NOT bare)
    list(APPEND problems "${HEADER}: class ${name} is not a bare placeholder")
  endif()
  list(APPEND declared ${name})
endforeach()
# Anything else declared in the header (structures, functions) is not a placeholder either.
string(REGEX MATCHALL "\n(struct|enum|union) [A-Za-z0-9_]+" others "${header}")
foreach(other IN LISTS others)
  string(STRIP "${other}" other)
  list(APPEND problems "${HEADER}: ${other} is not a placeholder class")
endforeach()

string(REGEX MATCHALL "ZOLVA_IMPLEMENT_CLASS[A-Z_]*\\([A-Za-z0-9_:]+" registrations "${source}")
set(registered)
foreach(r IN LISTS registrations)
  string(REGEX REPLACE "^ZOLVA_IMPLEMENT_CLASS[A-Z_]*\\(" "" name "${r}")
  list(APPEND registered ${name})
  if(NOT name IN_LIST declared)
    list(APPEND problems "${SOURCE}: ${name} is registered here but not declared as a placeholder in ${HEADER}")
  endif()
endforeach()
foreach(name IN LISTS declared)
  if(NOT name IN_LIST registered)
    list(APPEND problems "${SOURCE}: the placeholder ${name} is not registered here")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "The placeholder file holds more than placeholders:\n  ${text}")
endif()
list(LENGTH declared count)
message(STATUS "${count} bare placeholders, each registered in ${SOURCE}")
