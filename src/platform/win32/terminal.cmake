# hx_terminal on Windows: the console screen and keyboard, and the console's
# start-up check and ways out (tty.h: the break trap and the console control
# handler for closing, logging off and shutting down).
add_library(hx_terminal STATIC
    ${CMAKE_CURRENT_LIST_DIR}/console.cc
    ${CMAKE_CURRENT_LIST_DIR}/tty.cc
    ${CMAKE_CURRENT_LIST_DIR}/tty_check.cc
)
target_link_libraries(hx_terminal PUBLIC hx_platform)
