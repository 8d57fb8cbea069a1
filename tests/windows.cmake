# The tests of the Windows build, cross-built and run under Wine (the
# toolchain's CMAKE_CROSSCOMPILING_EMULATOR): the unit tests that need no
# pseudo-terminal, on the simulated bus and the Windows platform services
# (left out: those whose fixtures fork, use symbolic links, sysfs, file
# modes or resource limits: fleet_test, unattended_test, shop_log_test,
# config_test, dosfs_test, file_checks, file_ops and open_reason);
# then the Windows program end to end against the Linux emulated radio
# (e2e/wine_e2e.sh). The source tree is Z: under Wine.
add_subdirectory(support)

add_library(hx_link_testbus STATIC link/scripted_bus.cc link/scripted_radio.cc)
target_include_directories(hx_link_testbus PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/link)
target_link_libraries(hx_link_testbus PUBLIC hx_link)

# hx_wine_test(NAME SOURCES ... LIBS ... [LINUX_ONLY case ...]): a unit test
# run under Wine, less the cases whose fixtures are Linux's own (symbolic
# links, /dev, sha256sum, a shell), each named in LINUX_ONLY.
function(hx_wine_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LINUX_ONLY" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} hx_test_state GTest::gtest GTest::gtest_main)
    set(filter "")
    if(T_LINUX_ONLY)
        list(JOIN T_LINUX_ONLY ":" cases)
        set(filter "--gtest_filter=-${cases}")
    endif()
    add_test(NAME ${name} COMMAND ${name} ${filter})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "HX_SOURCE_DIR=Z:${CMAKE_SOURCE_DIR};WINEPREFIX=${CMAKE_BINARY_DIR}/wine"
        TIMEOUT 600)
endfunction()

hx_wine_test(win_test_ui SOURCES ui/screen_test.cc ui/keys_test.cc ui/field_test.cc LIBS hx_ui)
hx_wine_test(win_test_platform
    SOURCES platform/cp437_test.cc platform/key_decoder_test.cc platform/video_page_test.cc
            platform/hash_test.cc platform/shown_name_test.cc
    LIBS hx_platform hx_hash
    LINUX_ONLY Sha256.AgreesWithSha256sum)  # runs sha256sum; the standard's vectors run here
hx_wine_test(win_test_link
    SOURCES link/stx_test.cc link/stx_trace_test.cc link/radio_commands_test.cc
            link/rate_search_test.cc
    LIBS hx_link_testbus hx_link)
hx_wine_test(win_test_codeplug
    SOURCES codeplug/codeplug_image_test.cc codeplug/srec_test.cc codeplug/codeplug_radio_test.cc
            codeplug/adapter_link_test.cc codeplug/rate_search_radio_test.cc
    LIBS hx_codeplug hx_radio hx_link_testbus)
# The log's device there is /dev/ttyS0, whose JSON is the name as it is;
# \\.\COM1 has its backslashes escaped.
hx_wine_test(win_test_codeplug_menu SOURCES codeplug/codeplug_menu_test.cc
    LIBS hx_codeplug_menu hx_hash hx_radio
    LINUX_ONLY CodeplugMenuTest.ReadsAndProgrammingsAreLogged)
hx_wine_test(win_test_editor SOURCES editor/hex_grid_test.cc LIBS hx_editor hx_radio hx_files)
hx_wine_test(win_files_test
    SOURCES files/dir_list_test.cc files/file_dialogs_test.cc
    LIBS hx_files)
target_include_directories(win_files_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/platform_dosfs)
hx_wine_test(win_test_help
    SOURCES help/help_text_test.cc help/help_files_test.cc help/help_viewer_test.cc
            help/help_texts_test.cc
    LIBS hx_help hx_app
    # A text that is a link to /dev/zero.
    LINUX_ONLY HelpFilesTest.ATopicsTextIsLookedForWhereTheHelpPathSays)
hx_wine_test(win_test_sim SOURCES sim/sim_keys_test.cc sim/front_cover_test.cc
    LIBS hx_sim hx_codeplug hx_files hx_config hx_radio)
hx_wine_test(win_test_busmon SOURCES busmon/bus_editor_test.cc busmon/bus_monitor_test.cc
    LIBS hx_busmon hx_codeplug_menu hx_radio hx_files)
hx_wine_test(win_test_app
    SOURCES app/startup_test.cc app/main_menu_test.cc app/config_paths_test.cc
            app/options_test.cc app/option_table_test.cc app/progress_line_test.cc
    LIBS hx_app hx_link_testbus
    # C: as the root of the host, holding the current directory.
    LINUX_ONLY ConfigPathsTest.*)
target_include_directories(win_test_app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/platform_dosfs)
hx_wine_test(win_test_fleet SOURCES app/fleet_arguments_test.cc LIBS hx_app)
hx_wine_test(win_test_serial SOURCES serial/serial_test.cc serial/serial_trace_test.cc
    LIBS hx_serial hx_link_testbus
    # /dev/ttyS0 and the Linux words; COM ports have theirs in platform_win32.
    LINUX_ONLY SerialTest.DeviceByPortNumberOrByName SerialTest.FailedDeviceLeavesThePortClosedAndTellsWhy)
hx_wine_test(win_test_radio
    SOURCES radio/pc_side.cc radio/adapter_delay_test.cc radio/radio_model_test.cc
            radio/sim_bus_test.cc radio/radio_link_test.cc
    LIBS hx_radio hx_link hx_config)
hx_wine_test(win_test_platform_win32 SOURCES platform_win32/win32_services_test.cc
    LIBS hx_serialdev hx_dosfs hx_terminal)

# The Windows program end to end, under Wine, against the Linux build's
# emulated radio (HX_LINUX_BUILD: make windows-test passes its own).
set(HX_LINUX_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH
    "The Linux build whose hx715-radio the Windows program's end-to-end tests talk to")
add_test(NAME win_e2e_unattended COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/test_wine.py)
set_tests_properties(win_e2e_unattended PROPERTIES
    LABELS "e2e"
    ENVIRONMENT "HX715UTIL_EXE=$<TARGET_FILE:hx715util>;HX715_RADIO=${HX_LINUX_BUILD}/hx715-radio;HX_SOURCE_DIR=${CMAKE_SOURCE_DIR};HX_E2E_DIR=${CMAKE_CURRENT_BINARY_DIR};WINEPREFIX=${CMAKE_BINARY_DIR}/wine"
    TIMEOUT 900)
include(${CMAKE_CURRENT_SOURCE_DIR}/e2e/windows_console.cmake)
