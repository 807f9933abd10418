# Every module built for GNU Octave by Octave's own mkoctfile, from the same
# gateway and solver sources, into <build>/octave/; then <build>/toolbox/, the
# one folder that the Octave tests and the demo put on the path: the modules
# beside their help files.
#
# A module is built from its gateway mex/m_<name>.cpp, its solver source
# (core/<name>.cpp, or the ones MODULE_SOLVER_m_<name> names,
# src/CMakeLists.txt), the MEX layer's shared sources (the readers, the front
# end) and the solver sources that belong to no module (the utilities and the
# epoch driver), every path under src/.

# mkoctfile takes the compiler flags from CXXFLAGS in its environment, in place
# of the ones Octave was built with. -fno-gnu-unique keeps a module unloadable,
# so that `clear <module>` restarts its random sequence. The flags and the
# shared sources come before Octave is looked for: the package
# (cmake/package.cmake) uses them and is made without Octave.
set(OCTAVE_MEX_CXXFLAGS "-O2 -std=c++20 -ffp-contract=off -fno-gnu-unique")

function(octave_module_solver module out)
  if(DEFINED MODULE_SOLVER_${module})
    set(solver ${MODULE_SOLVER_${module}})
  else()
    string(REGEX REPLACE "^m_" "core/" solver ${module})
  endif()
  list(TRANSFORM solver APPEND .cpp)
  set(${out} ${solver} PARENT_SCOPE)
endfunction()

set(octave_shared_sources ${SOLVER_SOURCES})
foreach(module IN LISTS MEX_MODULES)
  octave_module_solver(${module} solver_source)
  list(REMOVE_ITEM octave_shared_sources ${solver_source})
endforeach()
list(APPEND octave_shared_sources ${MEX_SHARED_SOURCES})
# The include folders of the layers, as the CMake build gives them.
set(OCTAVE_MODULE_INCLUDES -I${CMAKE_SOURCE_DIR}/src/core -I${CMAKE_SOURCE_DIR}/src/engines
    -I${CMAKE_SOURCE_DIR}/src/mex -I${CMAKE_SOURCE_DIR}/host)

find_program(MKOCTFILE_EXECUTABLE mkoctfile)
find_program(OCTAVE_EXECUTABLE NAMES octave-cli octave)
if(NOT MKOCTFILE_EXECUTABLE OR NOT OCTAVE_EXECUTABLE)
  message(STATUS "Octave or mkoctfile not found: the Octave modules, the toolbox folder and the Octave "
                 "tests are skipped (install the Debian packages octave and liboctave-dev)")
  set(OCTAVE_FOUND FALSE)
  return()
endif()
set(OCTAVE_FOUND TRUE)
message(STATUS "Octave modules built with ${MKOCTFILE_EXECUTABLE}")
# The engines' dense kernels come from the BLAS and LAPACK that Octave itself
# was linked with, as mkoctfile names them.
set(OCTAVE_LAPACK_FLAGS)
foreach(variable IN ITEMS LAPACK_LIBS BLAS_LIBS)
  execute_process(COMMAND ${MKOCTFILE_EXECUTABLE} -p ${variable} OUTPUT_VARIABLE flags
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(APPEND OCTAVE_LAPACK_FLAGS ${flags})
endforeach()

set(OCTAVE_MODULE_DIR ${CMAKE_BINARY_DIR}/octave)
set(TOOLBOX_DIR ${CMAKE_BINARY_DIR}/toolbox)
file(MAKE_DIRECTORY ${OCTAVE_MODULE_DIR} ${TOOLBOX_DIR})

file(GLOB octave_module_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*/*.h)
list(APPEND octave_module_headers ${CMAKE_SOURCE_DIR}/host/mex_ops.h ${CMAKE_SOURCE_DIR}/host/interrupt.h)

set(toolbox_files)
# Copies `file` to <build>/toolbox/<place> and lists it in the toolbox.
macro(toolbox_copy file place)
  add_custom_command(
    OUTPUT ${TOOLBOX_DIR}/${place}
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${TOOLBOX_DIR}/${place}
    DEPENDS ${file}
    VERBATIM)
  list(APPEND toolbox_files ${TOOLBOX_DIR}/${place})
endmacro()
foreach(module IN LISTS MEX_MODULES)
  octave_module_solver(${module} solver_source)
  set(sources mex/${module}.cpp ${solver_source} ${octave_shared_sources})
  list(TRANSFORM sources PREPEND ${CMAKE_SOURCE_DIR}/src/)
  set(mex_file ${OCTAVE_MODULE_DIR}/${module}.mex)
  add_custom_command(
    OUTPUT ${mex_file}
    COMMAND ${CMAKE_COMMAND} -E env "CXXFLAGS=${OCTAVE_MEX_CXXFLAGS}"
            ${MKOCTFILE_EXECUTABLE} --mex -DHOST_OCTAVE -Wall -Wextra
            ${OCTAVE_MODULE_INCLUDES}
            -Wl,--version-script=${CMAKE_SOURCE_DIR}/src/mex/module.map
            -o ${mex_file} ${sources} ${OCTAVE_LAPACK_FLAGS}
    DEPENDS ${sources} ${octave_module_headers} ${CMAKE_SOURCE_DIR}/src/mex/module.map
    WORKING_DIRECTORY ${OCTAVE_MODULE_DIR}
    COMMENT "Building the Octave module ${module}.mex"
    VERBATIM)

  toolbox_copy(${mex_file} ${module}.mex)
  toolbox_copy(${CMAKE_SOURCE_DIR}/toolbox/${module}.m ${module}.m)
endforeach()

file(GLOB toolbox_private CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/toolbox/private/*.m)
foreach(file IN LISTS TOOLBOX_FUNCTIONS toolbox_private)
  if(NOT IS_ABSOLUTE ${file})
    set(file ${CMAKE_SOURCE_DIR}/toolbox/${file}.m)
  endif()
  file(RELATIVE_PATH place ${CMAKE_SOURCE_DIR}/toolbox ${file})
  toolbox_copy(${file} ${place})
endforeach()

add_custom_target(octave_toolbox ALL DEPENDS ${toolbox_files})
