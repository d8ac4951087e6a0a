# The direction of use of the console's folders, checked on the #include lines of vxc/: a file includes
# files of its own folder or of a folder below it, never of one above.
#
#   shell → utilities → {remote, editor, media} → terminals → model → page → common/ → platform/
#
# remote, editor and media are one floor and may use each other. demo/ (the demo installation) is used only
# by tools and tests. Run: cmake -DVXC_DIR=<source>/vxc -P checkIncludes.cmake
#
# Known exceptions, one "including-file|included-file|reason" per entry, paths relative to vxc/. An entry that
# no longer matches a fault is a fault itself, so this list only shrinks with the code.
set(allowed_exceptions)

set(floor_shell 0)
set(floor_utilities 1)
set(floor_remote 2)
set(floor_editor 2)
set(floor_media 2)
set(floor_terminals 3)
set(floor_model 4)
set(floor_page 5)

if(NOT VXC_DIR)
  message(FATAL_ERROR "VXC_DIR is not set")
endif()

set(faults)
set(used_exceptions)

# Records a fault of <from> including <to> unless an entry of the list excuses it.
function(report from to fault)
  foreach(entry ${allowed_exceptions})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 entry_from)
    list(GET parts 1 entry_to)
    if(entry_from STREQUAL "${from}" AND entry_to STREQUAL "${to}")
      set(used_exceptions ${used_exceptions} "${entry}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  if(to STREQUAL "(exists)")
    set(faults ${faults} "vxc/${from}: ${fault}" PARENT_SCOPE)
  else()
    set(faults ${faults} "vxc/${from} includes vxc/${to}: ${fault}" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE ${VXC_DIR} ${VXC_DIR}/*.h ${VXC_DIR}/*.hpp ${VXC_DIR}/*.cpp)
foreach(source ${sources})
  string(REGEX MATCH "^[^/]+" folder "${source}")
  file(STRINGS ${VXC_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"vxc/")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"vxc/([^\"]+)\".*$" "\\1" target "${line}")
    string(REGEX MATCH "^[^/]+" target_folder "${target}")
    set(fault "")
    if(target STREQUAL "shell/pendingShell.h")
      set(fault "the umbrella header is gone: include what is used")
    elseif(target_folder STREQUAL "demo" AND NOT folder STREQUAL "demo")
      set(fault "demo/ is used only by tools and tests")
    elseif(folder STREQUAL "demo")
      # the demo installation stands beside the console's floors
    elseif(NOT DEFINED floor_${folder})
      set(fault "${folder}/ is no folder of the layering")
    elseif(NOT DEFINED floor_${target_folder})
      set(fault "${target_folder}/ is no folder of the layering")
    elseif(floor_${target_folder} LESS floor_${folder})
      set(fault "${target_folder}/ lies above ${folder}/")
    endif()
    if(fault)
      report("${source}" "${target}" "${fault}")
    endif()
  endforeach()
endforeach()

if(EXISTS ${VXC_DIR}/shell/pendingShell.h OR EXISTS ${VXC_DIR}/shell/pendingShell.cpp)
  report("shell/pendingShell.h" "(exists)" "the umbrella header is back: each file includes what it uses")
endif()

foreach(entry ${allowed_exceptions})
  list(FIND used_exceptions "${entry}" index)
  if(index EQUAL -1)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 entry_from)
    list(GET parts 1 entry_to)
    list(APPEND faults "the exception \"${entry_from} -> ${entry_to}\" excuses nothing: remove it from the list")
  endif()
endforeach()

if(faults)
  list(LENGTH faults count)
  string(REPLACE ";" "\n  " text "${faults}")
  message(FATAL_ERROR "${count} fault(s) in the direction of use:\n  ${text}")
endif()
message(STATUS "vxc/: every include runs down the layering")
