# The DOS file layer: the interface and its error state, the host file system
# behind it, and the fault-injecting double for tests.
add_library(hx_dosfs STATIC
    ${CMAKE_CURRENT_LIST_DIR}/dosfs.cc
    ${HX_PLATFORM_DIR}/dosfs_host.cc
    ${CMAKE_CURRENT_LIST_DIR}/dosfs_faults.cc
)
target_link_libraries(hx_dosfs PUBLIC hx_platform)
