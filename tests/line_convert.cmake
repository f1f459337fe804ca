# The line walks (scalar, fast and SWAR) and the loading of the code tables.
# ctest -R '^line_convert\.'  and  ctest -R '^loading\.'
add_executable(test_line_convert ${CMAKE_CURRENT_LIST_DIR}/test_line_convert.cpp)
target_link_libraries(test_line_convert PRIVATE gbconv GTest::gtest_main)
gtest_discover_tests(test_line_convert TEST_PREFIX "line_convert." DISCOVERY_TIMEOUT 30)

add_executable(test_loading ${CMAKE_CURRENT_LIST_DIR}/test_loading.cpp)
target_link_libraries(test_loading PRIVATE gbconv GTest::gtest_main)
gtest_discover_tests(test_loading TEST_PREFIX "loading." DISCOVERY_TIMEOUT 30)
