# Reliability tests: injected faults, stress, interrupts and a sweep of bad inputs.

# A module's fault-injection variant, in <build>/faulty/<flavour>/: the same
# gateway and solver objects as the module, with thread start, join and
# detach, malloc and free wrapped at link time (fault_shim.cpp) and the
# control functions of fault_control.h exported beside mexFunction.
set(FAULT_WRAPPED_CALLS pthread_create pthread_join pthread_detach malloc free)
list(TRANSFORM FAULT_WRAPPED_CALLS PREPEND "-Wl,--wrap=" OUTPUT_VARIABLE fault_wrap_options)

function(add_faulty_module name flavour)
  set(target ${name}_faulty_${flavour})
  add_library(${target} MODULE ${CMAKE_SOURCE_DIR}/src/${name}.cpp fault_shim.cpp)
  target_link_libraries(${target} PRIVATE gateway_${flavour} solvers_${flavour} mx mex Threads::Threads)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name} PREFIX "" SUFFIX ".mexa64"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/faulty/${flavour}
    CXX_VISIBILITY_PRESET hidden
    LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/faulty_module.map)
  target_link_options(${target} PRIVATE ${fault_wrap_options}
    -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/faulty_module.map -Wl,--no-undefined)
endfunction()

# A test program over the modules of one flavour, loaded from `module_dir`.
function(add_module_test_program target flavour module_dir module_suffix)
  add_executable(${target} ${ARGN} module_calls.cpp module_loader.cpp)
  target_link_libraries(${target} PRIVATE solvers_${flavour} mex GTest::gtest_main ${CMAKE_DL_LIBS})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE MODULE_DIR="${module_dir}")
  flavour_definitions(${target} ${flavour})
  foreach(module IN LISTS MEX_MODULES)
    add_dependencies(${target} ${module}${module_suffix}_${flavour})
  endforeach()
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
  add_module_test_program(sweep_tests_${flavour} ${flavour} ${CMAKE_BINARY_DIR}/${flavour} "" test_sweep.cpp)
  add_test(NAME sweep_tests_${flavour} COMMAND sweep_tests_${flavour})
endforeach()

# A hang ends in a failure rather than a stuck run; the tests' own watchdogs
# name the step that hung.
foreach(flavour IN LISTS MODULE_FLAVOURS)
  set_tests_properties(fault_tests_${flavour} stress_tests_${flavour} interrupt_tests_${flavour} sweep_tests_${flavour}
                       PROPERTIES TIMEOUT 900)
endforeach()
