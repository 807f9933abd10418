# cmake -DMANIFEST=<file> -DSTAGE=<dir> -DROOT=<name> -DDATE=<yyyy-mm-dd>
#       -DTARBALL=<file.tar.gz> -P package_tarball.cmake
# Copies every member the manifest lists ("<place>|<source>" lines) to
# STAGE/ROOT/<place> and writes them to TARBALL under ROOT/, in sorted order
# and all dated DATE, so that the tarball depends on the members alone.
file(REMOVE_RECURSE ${STAGE})
file(STRINGS ${MANIFEST} entries)
set(members)
foreach(entry IN LISTS entries)
  string(REPLACE "|" ";" pair "${entry}")
  list(GET pair 0 place)
  list(GET pair 1 source)
  get_filename_component(folder ${STAGE}/${ROOT}/${place} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${source} ${STAGE}/${ROOT}/${place})
  list(APPEND members ${ROOT}/${place})
endforeach()
list(SORT members)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cfz ${TARBALL} --format=gnutar "--mtime=${DATE} UTC" ${members}
  WORKING_DIRECTORY ${STAGE}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not write ${TARBALL}")
endif()
