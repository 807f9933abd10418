# The GNU Octave package, <build>/trelvic-<version>.tar.gz, in the layout that
# pkg install reads: DESCRIPTION, COPYING, INDEX, NEWS, post_install.m, inst/
# with the help files, src/ with the sources and the Makefile that builds the
# modules. Made from the tree alone, without Octave, and not part of ALL:
# `cmake --build <build> --target octave_package` (or `make package`).
#
# DESCRIPTION, NEWS and the tarball's name take the project's version; the
# Date and the time of every member are its release date, so that two builds
# of one tree give the same tarball contents.

set(PACKAGE_NAME trelvic)
set(PACKAGE_DATE ${TRELVIC_RELEASE_DATE})
set(PACKAGE_ROOT ${PACKAGE_NAME}-${PROJECT_VERSION})
set(PACKAGE_TARBALL ${CMAKE_BINARY_DIR}/${PACKAGE_ROOT}.tar.gz)
set(package_generated ${CMAKE_BINARY_DIR}/package_files)

list(JOIN MEX_MODULES " " PACKAGE_MODULES)
# <module>:<solver source> for each of a module's solver sources, which the Makefile looks up.
set(PACKAGE_MODULE_SOLVERS)
foreach(module IN LISTS MEX_MODULES)
  octave_module_solver(${module} solver_sources)
  foreach(solver_source IN LISTS solver_sources)
    list(APPEND PACKAGE_MODULE_SOLVERS ${module}:${solver_source})
  endforeach()
endforeach()
list(JOIN PACKAGE_MODULE_SOLVERS " " PACKAGE_MODULE_SOLVERS)
list(JOIN octave_shared_sources " " PACKAGE_SHARED_SOURCES)
foreach(file IN ITEMS DESCRIPTION NEWS Makefile)
  configure_file(${CMAKE_SOURCE_DIR}/package/${file}.in ${package_generated}/${file} @ONLY)
endforeach()

# Each member: its place in the package and the file it is copied from.
set(package_places)
set(package_sources)
function(package_member place source)
  set(package_places ${package_places} ${place} PARENT_SCOPE)
  set(package_sources ${package_sources} ${source} PARENT_SCOPE)
endfunction()

package_member(DESCRIPTION ${package_generated}/DESCRIPTION)
package_member(COPYING ${CMAKE_SOURCE_DIR}/LICENSE)
package_member(INDEX ${CMAKE_SOURCE_DIR}/package/INDEX)
package_member(NEWS ${package_generated}/NEWS)
package_member(post_install.m ${CMAKE_SOURCE_DIR}/package/post_install.m)
foreach(module IN LISTS MEX_MODULES)
  package_member(inst/${module}.m ${CMAKE_SOURCE_DIR}/toolbox/${module}.m)
endforeach()
foreach(function IN LISTS TOOLBOX_FUNCTIONS)
  package_member(inst/${function}.m ${CMAKE_SOURCE_DIR}/toolbox/${function}.m)
endforeach()
file(GLOB private_functions CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/toolbox/private/*.m)
foreach(file IN LISTS private_functions)
  get_filename_component(name ${file} NAME)
  package_member(inst/private/${name} ${file})
endforeach()
package_member(src/Makefile ${package_generated}/Makefile)
package_member(src/module.map ${CMAKE_SOURCE_DIR}/src/mex/module.map)
# What the Makefile compiles, with every header of the sources and of the
# host declarations they include.
set(module_sources ${MEX_MODULES} ${SOLVER_SOURCES} ${octave_shared_sources})
list(TRANSFORM module_sources REPLACE "^(m_.*)$" "mex/\\1.cpp")
list(REMOVE_DUPLICATES module_sources)
list(TRANSFORM module_sources PREPEND ${CMAKE_SOURCE_DIR}/src/)
file(GLOB module_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*/*.h)
file(GLOB host_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/*.h)
# The sources keep their layers' folders under src/ (core/, engines/, mex/);
# the host's headers join them at the top.
foreach(source IN LISTS module_sources module_headers)
  file(RELATIVE_PATH place ${CMAKE_SOURCE_DIR}/src ${source})
  package_member(src/${place} ${source})
endforeach()
foreach(header IN LISTS host_headers)
  get_filename_component(name ${header} NAME)
  package_member(src/${name} ${header})
endforeach()

set(manifest)
foreach(place source IN ZIP_LISTS package_places package_sources)
  string(APPEND manifest "${place}|${source}\n")
endforeach()
set(package_manifest ${package_generated}/manifest)
file(CONFIGURE OUTPUT ${package_manifest} CONTENT "${manifest}" @ONLY)

add_custom_command(
  OUTPUT ${PACKAGE_TARBALL}
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${package_manifest} -DSTAGE=${CMAKE_BINARY_DIR}/package_stage
          -DROOT=${PACKAGE_ROOT} -DDATE=${PACKAGE_DATE} -DTARBALL=${PACKAGE_TARBALL}
          -P ${CMAKE_SOURCE_DIR}/cmake/package_tarball.cmake
  DEPENDS ${package_sources} ${package_manifest} ${CMAKE_SOURCE_DIR}/cmake/package_tarball.cmake
  COMMENT "Writing the Octave package ${PACKAGE_TARBALL}"
  VERBATIM)
add_custom_target(octave_package DEPENDS ${PACKAGE_TARBALL})
