# Writes a .cpp that holds the client script and stylesheet as raw string literals.
cmake_minimum_required(VERSION 3.20)
# The script is the page's modules (MODULES: their files, comma-separated, in the order they run) joined into one
# closure, so that the browser loads one file as before: each module's import lines are left out and its export
# marks dropped, so that the modules' top-level names are the closure's. Two modules that declare the same
# top-level name, an import or export the join cannot take out, or a module that imports one joined after it (its
# top-level code would run before what it imports; no cycle can be joined) fail the build.
string(REPLACE "," ";" modules "${MODULES}")
set(script "// The console's pages in the browser, joined from the modules of platform/view/page/ (see there).\n'use strict';\n\n(() => {\n")
set(declared "")
set(joined "")
foreach(module ${modules})
  get_filename_component(name ${module} NAME)
  file(READ ${module} text)
  string(REGEX MATCHALL "\nimport [^\n]*'\\./[A-Za-z]+\\.js'" imports "${text}")
  foreach(import ${imports})
    string(REGEX REPLACE ".*'\\./([A-Za-z]+\\.js)'$" "\\1" imported "${import}")
    if(NOT "${imported}" IN_LIST joined)
      message(FATAL_ERROR "${name}: imports ${imported}, which is not joined before it")
    endif()
  endforeach()
  list(APPEND joined "${name}")
  # Each import is one line of its own, and no module's first line is one (each opens with its comment).
  string(REGEX REPLACE "\nimport [^\n]*" "" text "${text}")
  string(REPLACE "\nexport " "\n" text "${text}")
  foreach(left "\nimport " "\nexport " "\nimport{" "\nexport{")
    string(FIND "${text}" "${left}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${name}: an import or export the join cannot take out")
    endif()
  endforeach()
  # Top-level declarations start at the line's start.
  string(REGEX MATCHALL "\n(async function|function|const|let|class) [A-Za-z_$][A-Za-z0-9_$]*" found "${text}")
  foreach(declaration ${found})
    string(REGEX REPLACE "^\n[a-z ]+ " "" top "${declaration}")
    if("${top}" IN_LIST declared)
      message(FATAL_ERROR "${name}: the top-level name ${top} is declared by another module too")
    endif()
    list(APPEND declared "${top}")
  endforeach()
  string(APPEND script "\n// ==== ${name} ====\n${text}")
endforeach()
string(APPEND script "})();\n")
file(READ ${STYLE} style)
foreach(text script style)
  string(FIND "${${text}}" ")VXASSET\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${text} holds the literal's closing delimiter")
  endif()
endforeach()
if(SCRIPT_OUT)
  file(WRITE ${SCRIPT_OUT} "${script}")
endif()
file(WRITE ${OUT} "// Generated from platform/view/page/*.js and mirror.css; edit those.
#include \"platform/view/mirrorAssets.h\"
namespace vxview {
namespace {
constexpr char scriptText[] = R\"VXASSET(${script})VXASSET\";
constexpr char styleText[] = R\"VXASSET(${style})VXASSET\";
}  // namespace
std::string_view mirrorScript() { return {scriptText, sizeof scriptText - 1}; }
std::string_view mirrorStyle() { return {styleText, sizeof styleText - 1}; }
}  // namespace vxview
")
