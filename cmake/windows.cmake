# What the Windows build (cmake/mingw-w64.cmake) does differently. A module
# is a DLL <module>.mexw64 that exports mexFunction alone (the one symbol
# declared dllexport) and carries the C++ runtime and winpthreads in itself,
# so that nothing but the host's libraries and the system's need lie beside
# it. The host's libraries and the test programs are placed together in
# <build>/bin, where Windows looks for the DLLs of a program and of the
# modules it loads.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(STATIC_RUNTIME_OPTIONS -static)

# The runtime as DLLs, for the fault-injection variants of the modules:
# linked statically, the runtime's own calls to malloc and free would be
# wrapped and counted too. Copied into <build>/bin, the folder Windows
# searches for them.
set(MINGW_RUNTIME_DLLS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
foreach(dll IN LISTS MINGW_RUNTIME_DLLS)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
    message(FATAL_ERROR "${dll} not found by ${CMAKE_CXX_COMPILER}")
  endif()
  file(COPY ${dll_path} DESTINATION ${CMAKE_BINARY_DIR}/bin)
endforeach()
