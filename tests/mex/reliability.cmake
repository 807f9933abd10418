# Reliability tests: injected faults, stress, interrupts and a sweep of bad inputs.

# A module's fault-injection variant, in <build>/faulty/<flavour>/: the same
# gateway and solver objects as the module, with thread start, join and
# detach, malloc and free, and the set-up and destruction of the barrier
# wrapped at link time (fault_shim.cpp) and the control functions of
# fault_control.h exported beside mexFunction.
set(FAULT_WRAPPED_CALLS pthread_create pthread_join pthread_detach malloc free
    pthread_barrier_init pthread_barrier_destroy pthread_cond_init pthread_cond_destroy)
list(TRANSFORM FAULT_WRAPPED_CALLS PREPEND "-Wl,--wrap=" OUTPUT_VARIABLE fault_wrap_options)

function(add_faulty_module name flavour)
  set(target ${name}_faulty_${flavour})
  add_library(${target} MODULE ${CMAKE_SOURCE_DIR}/src/mex/${name}.cpp fault_shim.cpp $<TARGET_OBJECTS:mex_front_end>)
  target_link_libraries(${target} PRIVATE mex_layer_${flavour} mx mex Threads::Threads)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name} PREFIX "" SUFFIX ".mexa64"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/faulty/${flavour})
  if(WIN32)
    # The runtime as DLLs (cmake/windows.cmake), as on Linux, so that only
    # the module's own calls are wrapped; dllexport marks the exports.
    set_target_properties(${target} PROPERTIES SUFFIX ".mexw64")
    target_link_options(${target} PRIVATE ${fault_wrap_options})
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/faulty_module.map)
  target_link_options(${target} PRIVATE ${fault_wrap_options}
    -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/faulty_module.map -Wl,--no-undefined)
endfunction()

# A program over the modules of one flavour, loaded from `module_dir`.
function(add_module_program target flavour module_dir module_suffix)
  add_executable(${target} ${ARGN} module_calls.cpp module_loader.cpp $<TARGET_OBJECTS:mex_front_end>)
  target_link_libraries(${target} PRIVATE engines_${flavour} mx mex ${CMAKE_DL_LIBS})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${TEST_SUPPORT_DIR})
  module_dir_definition(${target} ${module_dir})
  flavour_definitions(${target} ${flavour})
  foreach(module IN LISTS MEX_MODULES)
    add_dependencies(${target} ${module}${module_suffix}_${flavour})
  endforeach()
endfunction()

# The same as a GoogleTest program.
function(add_module_test_program target flavour module_dir module_suffix)
  add_module_program(${target} ${flavour} ${module_dir} "${module_suffix}" ${ARGN})
  target_link_libraries(${target} PRIVATE GTest::gtest_main)
endfunction()

foreach(flavour IN LISTS MODULE_FLAVOURS)
  foreach(module IN LISTS MEX_MODULES)
    add_faulty_module(${module} ${flavour})
  endforeach()

  # Faults, stress and interrupts load the fault-injection variants: their
  # counters show that every work block is released and every started thread joined.
  add_module_test_program(reliability_tests_${flavour} ${flavour} ${CMAKE_BINARY_DIR}/faulty/${flavour} _faulty
                          test_faults.cpp test_stress.cpp test_interrupts.cpp)
  add_test(NAME fault_tests_${flavour} COMMAND reliability_tests_${flavour} --gtest_filter=*/Faults.*)
  add_test(NAME stress_tests_${flavour} COMMAND reliability_tests_${flavour} --gtest_filter=*/Stress.*)
  add_test(NAME interrupt_tests_${flavour} COMMAND reliability_tests_${flavour} --gtest_filter=*/Interrupts.*)

  # The sweep calls the modules as they ship.
  add_module_test_program(sweep_tests_${flavour} ${flavour} ${CMAKE_BINARY_DIR}/${flavour} "" test_sweep.cpp
                          test_resources.cpp test_history.cpp)
  add_test(NAME sweep_tests_${flavour} COMMAND sweep_tests_${flavour})

  # One-worker results of the shipped modules, printed for comparison
  # between the Linux build and the Windows build (compare_bit_tables.cmake).
  add_module_program(bit_table_${flavour} ${flavour} ${CMAKE_BINARY_DIR}/${flavour} "" bit_table.cpp)
  if(WIN32 AND LINUX_BUILD_DIR)
    add_test(NAME bits_match_linux_${flavour}
             COMMAND ${CMAKE_COMMAND} -DLINUX_PROGRAM=${LINUX_BUILD_DIR}/tests/mex/bit_table_${flavour}
                     -DWINDOWS_PROGRAM=$<TARGET_FILE:bit_table_${flavour}> -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/compare_bit_tables.cmake)
  elseif(WIN32)
    message(WARNING "LINUX_BUILD_DIR not set: the Linux-vs-Windows bit comparison is not run")
  endif()
endforeach()

# A hang ends in a failure rather than a stuck run; the tests' own watchdogs
# name the step that hung.
foreach(flavour IN LISTS MODULE_FLAVOURS)
  set_tests_properties(fault_tests_${flavour} stress_tests_${flavour} interrupt_tests_${flavour} sweep_tests_${flavour}
                       PROPERTIES TIMEOUT 900)
endforeach()
