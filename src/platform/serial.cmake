# The termios serial device and the USB adapter's latency timer.
add_library(hx_serialdev STATIC
    ${CMAKE_CURRENT_LIST_DIR}/serial_posix.cc
    ${CMAKE_CURRENT_LIST_DIR}/usb_latency.cc
)
target_link_libraries(hx_serialdev PUBLIC hx_platform)
