# The termios serial device.
add_library(hx_serialdev STATIC
    ${CMAKE_CURRENT_LIST_DIR}/serial_posix.cc
)
target_link_libraries(hx_serialdev PUBLIC hx_platform)
