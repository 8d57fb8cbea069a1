# hx_terminal: the terminal screen (set up by ncursesw, drawn by the painter),
# the terminal keyboard (on the shared key decoder) and the tty helpers of the
# start-up and the ways out.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
    pkg_check_modules(HX_NCURSESW QUIET ncursesw)
endif()
if(HX_NCURSESW_FOUND)
    set(HX_NCURSESW_LIBS ${HX_NCURSESW_LIBRARIES})
else()
    set(HX_NCURSESW_LIBS ncursesw tinfo)
endif()

add_library(hx_terminal STATIC
    ${CMAKE_CURRENT_LIST_DIR}/terminal.cc
    ${CMAKE_CURRENT_LIST_DIR}/terminal_look.cc
    ${CMAKE_CURRENT_LIST_DIR}/terminal_painter.cc
    ${CMAKE_CURRENT_LIST_DIR}/terminal_probe.cc
    ${CMAKE_CURRENT_LIST_DIR}/tty.cc
    ${CMAKE_CURRENT_LIST_DIR}/tty_check.cc
)
# Wide-character curses (cchar_t and the *_wch calls).
target_compile_definitions(hx_terminal PRIVATE NCURSES_WIDECHAR=1)
target_link_libraries(hx_terminal PUBLIC hx_platform ${HX_NCURSESW_LIBS})
