# Fails when a file includes a header from a folder above its own on the ladder
#   core < platform < engine < panels < layers < controller < shell < shell/qt < program
# and writes the folder -> folder include counts of the library code, with a
# Mermaid picture of them, to OUT.
#
#   cmake -DROOT=<source tree> [-DOUT=<file.md>] -P scripts/check_ladder.cmake
#
# A test folder tests/<f> stands on the rung of <f>. The program rung holds
# what no library links: shell/qt/main.cpp, shell/data, resources/tools, bench
# and tests/fuzz.

if(NOT ROOT)
  message(FATAL_ERROR "check_ladder: pass -DROOT=<source tree>")
endif()

get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(rungs core platform engine panels layers controller shell shell/qt)

# The rung of a path relative to ROOT (a file or an included header), or -1
# for paths outside the ladder.
function(rung_of path out)
  set(level -1)
  if(path MATCHES "^tests/fuzz/" OR path MATCHES "^bench/" OR path MATCHES "^resources/tools/"
     OR path MATCHES "^shell/data/" OR path STREQUAL "shell/qt/main.cpp")
    set(level 8)
  else()
    string(REGEX REPLACE "^tests/" "" p "${path}")
    if(p MATCHES "^shell/qt/" OR (path MATCHES "^tests/shell/"))
      set(level 7)
    else()
      string(REGEX MATCH "^[^/]+" top "${p}")
      list(FIND rungs "${top}" level)
      if(path MATCHES "^tests/" AND level EQUAL -1)
        set(level 8)
      endif()
    endif()
  endif()
  set(${out} ${level} PARENT_SCOPE)
endfunction()

# The line number of the first line of `file` that contains `text`.
function(line_of file text out)
  file(READ "${file}" content)
  # Brackets and semicolons would change how the text splits into a list.
  string(REPLACE ";" "," content "${content}")
  string(REPLACE "[" "(" content "${content}")
  string(REPLACE "]" ")" content "${content}")
  string(REPLACE "\n" ";" content "${content}")
  set(n 0)
  foreach(line IN LISTS content)
    math(EXPR n "${n} + 1")
    string(FIND "${line}" "${text}" at)
    if(NOT at EQUAL -1)
      set(${out} ${n} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "?" PARENT_SCOPE)
endfunction()

set(globs)
foreach(top IN ITEMS core platform engine panels layers controller shell tests bench resources)
  list(APPEND globs "${ROOT}/${top}/*.h" "${ROOT}/${top}/*.cpp")
endforeach()
file(GLOB_RECURSE files RELATIVE "${ROOT}" ${globs})
list(SORT files)

set(violations 0)
set(pairs)
foreach(file IN LISTS files)
  rung_of("${file}" from)
  if(from EQUAL -1)
    continue()
  endif()
  get_filename_component(from_folder "${file}" DIRECTORY)
  file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^\"]+\"")
  foreach(inc IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${inc}")
    rung_of("${header}" to)
    if(to EQUAL -1)
      continue()
    endif()
    if(to GREATER from)
      line_of("${ROOT}/${file}" "\"${header}\"" line)
      message(SEND_ERROR "${file}:${line} includes ${header} (rung ${to} above ${from})")
      math(EXPR violations "${violations} + 1")
    endif()
    # The picture shows library code only: rungs below the program, no tests.
    get_filename_component(to_folder "${header}" DIRECTORY)
    string(REGEX REPLACE "^tests/" "" to_folder "${to_folder}")
    if(from LESS 8 AND to LESS 8 AND NOT file MATCHES "^tests/" AND NOT from_folder STREQUAL to_folder)
      list(APPEND pairs "${from_folder}>${to_folder}")
    endif()
  endforeach()
endforeach()

if(OUT)
  list(SORT pairs)
  set(table "| from | to | includes |\n|---|---|---|\n")
  set(graph "graph BT\n")
  foreach(r IN LISTS rungs)
    string(REPLACE "/" "_" id "${r}")
    string(APPEND graph "  ${id}[${r}]\n")
  endforeach()
  set(seen ${pairs})
  list(REMOVE_DUPLICATES seen)
  foreach(pair IN LISTS seen)
    set(n 0)
    foreach(p IN LISTS pairs)
      if(p STREQUAL pair)
        math(EXPR n "${n} + 1")
      endif()
    endforeach()
    string(REPLACE ">" ";" ends "${pair}")
    list(GET ends 0 a)
    list(GET ends 1 b)
    string(APPEND table "| ${a} | ${b} | ${n} |\n")
    string(REPLACE "/" "_" ida "${a}")
    string(REPLACE "/" "_" idb "${b}")
    # Drawn from the included folder up to the one that includes it.
    string(APPEND graph "  ${idb} -- ${n} --> ${ida}\n")
  endforeach()
  file(WRITE "${OUT}" "Folder -> folder includes of the library code (cross-folder include lines).\n\n"
       "${table}\n```mermaid\n${graph}```\n")
endif()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) reach above their own rung")
endif()
