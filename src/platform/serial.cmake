# The termios serial device, the USB adapter's latency timer and the stable
# names of a serial device.
add_library(hx_serialdev STATIC
    ${CMAKE_CURRENT_LIST_DIR}/serial_posix.cc
    ${CMAKE_CURRENT_LIST_DIR}/usb_latency.cc
    ${CMAKE_CURRENT_LIST_DIR}/device_names.cc
)
target_link_libraries(hx_serialdev PUBLIC hx_platform)
