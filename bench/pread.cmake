# A parallel pread of one file from the page cache: the reference that bench/cli_matrix.py
# sets beside gbbig on the same cores.
add_executable(pread_scan ${CMAKE_CURRENT_LIST_DIR}/pread_scan.cpp)
find_package(Threads REQUIRED)
target_link_libraries(pread_scan PRIVATE Threads::Threads)
