# The line-break rule of text read from files.  ctest -R '^line_breaks\.'
add_executable(test_line_breaks ${CMAKE_CURRENT_LIST_DIR}/test_line_breaks.cpp)
target_link_libraries(test_line_breaks PRIVATE gbconv GTest::gtest_main)
gtest_discover_tests(test_line_breaks TEST_PREFIX "line_breaks." DISCOVERY_TIMEOUT 30)
