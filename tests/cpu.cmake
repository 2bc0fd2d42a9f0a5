# The program on every x86-64 processor: nothing outside the kernels' popcnt
# and avx2 builds uses an instruction beyond the baseline, those builds share
# no code with the rest, and the engine command and the kernels run on
# emulated older processors, each picking the build it can.
if(NOT TARGET reversi_kernel_popcnt)
  return()  # not an x86-64 build
endif()

set(cpu_dir ${CMAKE_CURRENT_SOURCE_DIR}/cpu)

# A test of this file, under the label cpu.
function(cpu_test name)
  add_test(NAME ${name} ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS cpu)
endfunction()

# Every object of the engine command and of the window but the kernels'
# popcnt and avx2 builds.
set(baseline_objects
  $<TARGET_OBJECTS:reversi_rules>
  $<TARGET_OBJECTS:reversi_engine>
  $<TARGET_OBJECTS:reversi_engine_threads>
  $<TARGET_OBJECTS:reversi_kernel_choice>
  $<TARGET_OBJECTS:reversi_kernel_baseline>
  $<TARGET_OBJECTS:reversi_netcodec>
  $<TARGET_OBJECTS:reversi_enginecli>
  $<TARGET_OBJECTS:reversi_benchset>
  $<TARGET_OBJECTS:reversi-engine>
  $<TARGET_OBJECTS:reversi_ui>
  $<TARGET_OBJECTS:reversi>
)
cpu_test(cpu.baseline_objects COMMAND bash ${cpu_dir}/instructions.sh ${baseline_objects}
         COMMAND_EXPAND_LISTS)
# The same check sees the instructions where they are.
cpu_test(cpu.popcnt_objects_hold_popcnt
         COMMAND bash ${cpu_dir}/instructions.sh --must-find $<TARGET_OBJECTS:reversi_kernel_popcnt>
         COMMAND_EXPAND_LISTS)
# In the linked programs only the functions of those two builds use them:
# the linker took no shared function from them for the rest.
set(kernel_functions "bits::(popcnt|avx2)::|builds::(Popcnt|Avx2)Kernels<")
cpu_test(cpu.programs
         COMMAND bash ${cpu_dir}/instructions.sh --allow ${kernel_functions}
                 $<TARGET_FILE:reversi-engine> $<TARGET_FILE:reversi>)
cpu_test(cpu.programs_hold_popcnt
         COMMAND bash ${cpu_dir}/instructions.sh --must-find $<TARGET_FILE:reversi-engine>)

cpu_test(cpu.popcnt_symbols
         COMMAND bash ${cpu_dir}/kernel_symbols.sh popcnt $<TARGET_OBJECTS:reversi_kernel_popcnt>
         COMMAND_EXPAND_LISTS)
if(TARGET reversi_kernel_avx2)
  cpu_test(cpu.avx2_symbols
           COMMAND bash ${cpu_dir}/kernel_symbols.sh avx2 $<TARGET_OBJECTS:reversi_kernel_avx2>
           COMMAND_EXPAND_LISTS)
endif()
# The symbol check sees shared functions where they are.
cpu_test(cpu.symbols_check_sees_shared_functions
         COMMAND bash ${cpu_dir}/kernel_symbols.sh --must-find popcnt $<TARGET_OBJECTS:reversi_engine>
                 $<TARGET_OBJECTS:reversi_engine_threads> $<TARGET_OBJECTS:reversi_kernel_choice>
         COMMAND_EXPAND_LISTS)

# Older processors, emulated: a Core 2 (no POPCNT, takes the baseline build)
# and a Nehalem (POPCNT, no AVX2, takes the popcnt build). The engine
# command's tests run the command under the emulator, the kernel tests run
# whole under it (about 30 s each).
# (Not in the sanitizer build, which does not get going under the emulator.)
if(REVERSI_SANITIZE)
  return()
endif()
find_program(QEMU_X86_64 qemu-x86_64)
if(NOT QEMU_X86_64)
  message(WARNING "qemu-x86_64 not found (Debian package qemu-user): no tests on older processors")
  return()
endif()
foreach(cpu_builds "Conroe:baseline" "Nehalem:baseline popcnt")
  string(REPLACE ":" ";" pair "${cpu_builds}")
  list(GET pair 0 cpu)
  list(GET pair 1 builds)
  cpu_test(cpu.${cpu}.engine_cli COMMAND engine_cli_test)
  set_tests_properties(cpu.${cpu}.engine_cli PROPERTIES
    ENVIRONMENT "REVERSI_ENGINE_LAUNCHER=${QEMU_X86_64} -cpu ${cpu};REVERSI_TEST_BUILDS=${builds}"
    TIMEOUT 300)
  cpu_test(cpu.${cpu}.fast_kernel COMMAND ${QEMU_X86_64} -cpu ${cpu} $<TARGET_FILE:fast_kernel_test>)
  set_tests_properties(cpu.${cpu}.fast_kernel PROPERTIES ENVIRONMENT "REVERSI_TEST_BUILDS=${builds}" TIMEOUT 600)
endforeach()

# The window on the Core 2, asked for a build that processor cannot run: it
# says so on standard error, takes the baseline build and plays on.
if(TARGET window_test)
  cpu_test(cpu.Conroe.window COMMAND ${QEMU_X86_64} -cpu Conroe $<TARGET_FILE:window_test>)
  set_tests_properties(cpu.Conroe.window PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;REVERSI_KERNEL=avx2" TIMEOUT 300)
endif()
