# The two flavours of every module, both built on Linux: "linux" (POSIX
# barrier, 11-input sparse form) and "macos" (fallback barrier, 9-input sparse
# form, epoch count printed by the dense gateway).
set(MODULE_FLAVOURS linux macos)

function(flavour_definitions target flavour)
  if(flavour STREQUAL "macos")
    target_compile_definitions(${target} PUBLIC FLAVOUR_MACOS=1)
  endif()
endfunction()

# A MEX module on the substitute host: one shared object that exports
# mexFunction alone, under the version MEX, in <build>/<flavour>/; on
# Windows a DLL <name>.mexw64 with the runtime linked in (cmake/windows.cmake).
function(add_mex_module name flavour)
  set(target ${name}_${flavour})
  add_library(${target} MODULE ${CMAKE_SOURCE_DIR}/src/mex/${name}.cpp $<TARGET_OBJECTS:mex_front_end>)
  target_link_libraries(${target} PRIVATE mex_layer_${flavour} mx mex Threads::Threads)
  if(WIN32)
    set_target_properties(${target} PROPERTIES
      OUTPUT_NAME ${name} PREFIX "" SUFFIX ".mexw64"
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${flavour})
    target_link_options(${target} PRIVATE ${STATIC_RUNTIME_OPTIONS})
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name} PREFIX "" SUFFIX ".mexa64"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${flavour}
    CXX_VISIBILITY_PRESET hidden
    LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/mex/module.map)
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/src/mex/module.map -Wl,--no-undefined)
endfunction()
