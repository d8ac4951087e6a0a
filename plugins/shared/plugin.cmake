# vx_spec_plugin(TARGET VERSION SOURCES...): a version plug-in built as <build>/plugins/<VERSION>/spec.so.
# Plug-ins see the console only through common/specABI.h: they link nothing of ours and export only the
# records the loader looks up. Each version's sources define its catalogue (shared/versionCatalogue.h);
# the kit and the exports every version has come from here.
include_guard(GLOBAL)
function(vx_spec_plugin target version)
  add_library(${target} MODULE ${ARGN} ${PROJECT_SOURCE_DIR}/plugins/shared/specKit.cpp
              ${PROJECT_SOURCE_DIR}/plugins/shared/versionExports.cpp)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME spec
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/plugins/${version}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/plugins/shared)
  target_compile_options(${target} PRIVATE ${VX_WARNINGS})
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
endfunction()
