# End-to-end tests of the Windows build under Wine: the program's console
# screen in an 80x25 tmux pane against the Linux build's emulated radio
# (HX_LINUX_BUILD), and the installer made, installed, run and removed. They
# share the suite's Wine prefix with the unattended runs, each on a COM port
# of its own (COM3, COM4; those use COM1 and COM2), and take turns with them:
# the unattended runs hold the list of the prefix's ports to be COM1 and COM2.
function(hx_wine_e2e_test name script)
    add_test(NAME ${name} COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/${script})
    set_tests_properties(${name} PROPERTIES
        LABELS "e2e"
        ENVIRONMENT "HX715UTIL_EXE=$<TARGET_FILE:hx715util>;HX715_RADIO=${HX_LINUX_BUILD}/hx715-radio;HX_WINDOWS_BUILD=${CMAKE_BINARY_DIR};HX_SOURCE_DIR=${CMAKE_SOURCE_DIR};HX_E2E_DIR=${CMAKE_CURRENT_BINARY_DIR};WINEPREFIX=${CMAKE_BINARY_DIR}/wine"
        TIMEOUT 300)
endfunction()

hx_wine_e2e_test(win_e2e_screen test_windows_screen.py)
hx_wine_e2e_test(win_e2e_installer test_windows_installer.py)
set_tests_properties(win_e2e_screen win_e2e_installer win_e2e_unattended PROPERTIES
    RESOURCE_LOCK wine_ports)
