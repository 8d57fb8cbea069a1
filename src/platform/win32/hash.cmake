# hx_hash: SHA-256 (platform/hash.h) on the system's own BCrypt.
add_library(hx_hash STATIC ${CMAKE_CURRENT_LIST_DIR}/hash_bcrypt.cc)
target_link_libraries(hx_hash PRIVATE bcrypt)
