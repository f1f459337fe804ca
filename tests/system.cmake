# The system layer: descriptors through interrupting signals, the reasons of failures, and the
# stop signals with the cleanup registry.
add_executable(gbbig_system_tests ${CMAKE_CURRENT_LIST_DIR}/test_system.cpp)
target_link_libraries(gbbig_system_tests PRIVATE gbsys GTest::gtest_main)
gtest_discover_tests(gbbig_system_tests TEST_PREFIX "system." DISCOVERY_TIMEOUT 60)
