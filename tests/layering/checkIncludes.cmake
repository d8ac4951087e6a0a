# The direction of use of the project's folders, checked on the #include lines of vxc/, common/ and platform/:
# a file includes files of its own folder or of a folder below it, never of one above.
#
#   vxc/shell → vxc/utilities → {vxc/remote, vxc/editor, vxc/media} → vxc/terminals → vxc/model → vxc/page
#     → common → {platform/htmlayout, platform/view} → platform/win
#
# Folders in braces are one floor and may use each other. vxc/demo (the demo installation) is used only by
# tools and tests.
#
# The console's own code reaches the system only through platform/win: a file of vxc/ includes in angle
# brackets only the C++ library's headers (a name without "." or "/", <csignal> aside: signals are the
# platform's) and those of the libraries named in vxc_libraries. Any other header there, <unistd.h> or
# <sys/stat.h> as much as one added later, is a fault.
#
# Run: cmake -DSOURCE_DIR=<source> -P checkIncludes.cmake
#
# Known exceptions, one "including-file|included-file|reason" per entry, paths from the source root. An entry
# that no longer matches a fault is a fault itself, so this list only shrinks with the code.
set(allowed_exceptions)

set(vxc_libraries openssl unicode)
set(vxc_refused_library_headers csignal)

set(floor_vxc/shell 9)
set(floor_vxc/utilities 8)
set(floor_vxc/remote 7)
set(floor_vxc/editor 7)
set(floor_vxc/media 7)
set(floor_vxc/terminals 6)
set(floor_vxc/model 5)
set(floor_vxc/page 4)
set(floor_common 3)
set(floor_platform/htmlayout 2)
set(floor_platform/view 2)
set(floor_platform/win 1)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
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
    set(faults ${faults} "${from}: ${fault}" PARENT_SCOPE)
  else()
    set(faults ${faults} "${from} includes ${to}: ${fault}" PARENT_SCOPE)
  endif()
endfunction()

# The folder a path belongs to: "vxc/<name>" and "platform/<name>" by their first two parts, else the first.
function(folder_of path out)
  if(path MATCHES "^(vxc|platform)/[^/]+/")
    string(REGEX MATCH "^[^/]+/[^/]+" folder "${path}")
  else()
    string(REGEX MATCH "^[^/]+" folder "${path}")
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

set(sources)
foreach(top vxc common platform)
  if(IS_DIRECTORY ${SOURCE_DIR}/${top})
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${top}/*.h ${SOURCE_DIR}/${top}/*.hpp
         ${SOURCE_DIR}/${top}/*.cpp)
    list(SORT found)
    list(APPEND sources ${found})
  endif()
endforeach()

foreach(source ${sources})
  folder_of("${source}" folder)
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z]+/")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" target "${line}")
    if(NOT target MATCHES "^(vxc|common|platform|tools|tests)/")
      continue()  # a system or third-party header
    endif()
    folder_of("${target}" target_folder)
    set(fault "")
    if(target STREQUAL "vxc/shell/pendingShell.h")
      set(fault "the umbrella header is gone: include what is used")
    elseif(target_folder STREQUAL "vxc/demo" AND NOT folder STREQUAL "vxc/demo")
      set(fault "vxc/demo/ is used only by tools and tests")
    elseif(folder STREQUAL "vxc/demo")
      # the demo installation stands beside the console's floors
    elseif(NOT DEFINED floor_${folder})
      set(fault "${folder}/ is no folder of the layering")
    elseif(NOT DEFINED floor_${target_folder})
      set(fault "${target_folder}/ is no folder of the layering")
    elseif(floor_${target_folder} GREATER floor_${folder})
      set(fault "${target_folder}/ lies above ${folder}/")
    endif()
    if(fault)
      report("${source}" "${target}" "${fault}")
    endif()
  endforeach()
endforeach()

foreach(source ${sources})
  if(NOT source MATCHES "^vxc/")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>.*$" "\\1" header "${line}")
    set(refused FALSE)
    if(header MATCHES "^([^/]+)/")
      list(FIND vxc_libraries "${CMAKE_MATCH_1}" index)
      if(index EQUAL -1)
        set(refused TRUE)
      endif()
    elseif(header MATCHES "\\.")
      set(refused TRUE)
    else()
      list(FIND vxc_refused_library_headers "${header}" index)
      if(NOT index EQUAL -1)
        set(refused TRUE)
      endif()
    endif()
    if(refused)
      report("${source}" "<${header}>" "an operating-system header: vxc/ reaches the system through platform/win")
    endif()
  endforeach()
endforeach()

if(EXISTS ${SOURCE_DIR}/vxc/shell/pendingShell.h OR EXISTS ${SOURCE_DIR}/vxc/shell/pendingShell.cpp)
  report("vxc/shell/pendingShell.h" "(exists)" "the umbrella header is back: each file includes what it uses")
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
  message(FATAL_ERROR "${count} fault(s) in the direction of use and the system headers:\n  ${text}")
endif()
message(STATUS "vxc/, common/, platform/: every include runs down the layering; vxc/ includes no system header")
