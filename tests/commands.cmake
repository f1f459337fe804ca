# The texts, the conversion commands, WriteDestination and the destination file writer.
add_executable(gbbig_commands_tests
  ${CMAKE_CURRENT_LIST_DIR}/test_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_dest_file.cpp)
target_link_libraries(gbbig_commands_tests PRIVATE gbconv GTest::gtest_main)
gtest_discover_tests(gbbig_commands_tests TEST_PREFIX "commands." DISCOVERY_TIMEOUT 60)
