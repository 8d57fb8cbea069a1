# The tests of the Windows build, cross-built and run under Wine (the
# toolchain's CMAKE_CROSSCOMPILING_EMULATOR): every unit test that needs no
# pseudo-terminal, on the simulated bus and the Windows platform services.
add_subdirectory(support)
include(${CMAKE_CURRENT_SOURCE_DIR}/e2e/windows.cmake)
