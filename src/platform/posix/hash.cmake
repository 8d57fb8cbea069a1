# hx_hash: SHA-256 (platform/hash.h) on nettle, found through pkg-config
# (Debian: nettle-dev). Its headers stay private to the implementation.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HX_NETTLE REQUIRED IMPORTED_TARGET nettle)

add_library(hx_hash STATIC ${CMAKE_CURRENT_LIST_DIR}/hash_nettle.cc)
target_link_libraries(hx_hash PRIVATE PkgConfig::HX_NETTLE)
