# Writes a .cpp that holds the client script and stylesheet as raw string literals.
file(READ ${SCRIPT} script)
file(READ ${STYLE} style)
foreach(text script style)
  string(FIND "${${text}}" ")VXASSET\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${text} holds the literal's closing delimiter")
  endif()
endforeach()
file(WRITE ${OUT} "// Generated from mirror.js and mirror.css; edit those.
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
