# The termios serial device, the USB adapter's latency timer, the stable
# names of a serial device, the list of the machine's serial devices and what
# is said of one that does not open.
add_library(hx_serialdev STATIC
    ${CMAKE_CURRENT_LIST_DIR}/serial_posix.cc
    ${CMAKE_CURRENT_LIST_DIR}/usb_latency.cc
    ${CMAKE_CURRENT_LIST_DIR}/device_names.cc
    ${CMAKE_CURRENT_LIST_DIR}/port_list.cc
    ${CMAKE_CURRENT_LIST_DIR}/serial_diagnosis.cc
    ${CMAKE_CURRENT_LIST_DIR}/serial_ports.cc
)
target_link_libraries(hx_serialdev PUBLIC hx_platform)
