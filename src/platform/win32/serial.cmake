# The COM port on Windows, the machine's ports (SetupAPI) and what is said of
# one that does not open, the names a port is known by.
add_library(hx_serialdev STATIC
    ${CMAKE_CURRENT_LIST_DIR}/serial_win32.cc
    ${CMAKE_CURRENT_LIST_DIR}/serial_ports.cc
    ${CMAKE_CURRENT_LIST_DIR}/device_names.cc
)
target_link_libraries(hx_serialdev PUBLIC hx_platform)
target_link_libraries(hx_serialdev PRIVATE setupapi advapi32)
