# End-to-end tests of the Windows build under Wine: the program's console
# screen in an 80x25 tmux pane against the Linux build's emulated radio
# (HX_LINUX_BUILD, as make windows-test gives it), and the installer
# installed, run and removed. They share the suite's Wine prefix; the screen
# test holds its COM1 while it runs.
set(HX_PYTHON /usr/bin/python3)

function(hx_wine_e2e_test name script)
    add_test(NAME ${name} COMMAND ${HX_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/${script})
    set_tests_properties(${name} PROPERTIES
        LABELS "e2e;wine"
        ENVIRONMENT "HX715UTIL_EXE=$<TARGET_FILE:hx715util>;HX_WINDOWS_BUILD=${CMAKE_BINARY_DIR};HX_SOURCE_DIR=${CMAKE_SOURCE_DIR};HX_E2E_DIR=${CMAKE_CURRENT_BINARY_DIR}/e2e"
        TIMEOUT 300)
endfunction()

hx_wine_e2e_test(e2e_windows_screen test_windows_screen.py)
set_tests_properties(e2e_windows_screen PROPERTIES RESOURCE_LOCK wine_com1)
hx_wine_e2e_test(e2e_windows_installer test_windows_installer.py)
