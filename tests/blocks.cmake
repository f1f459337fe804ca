# The readers of the data blocks (conversion/standard_block.h, conversion/freq_block.h) on the
# compiled-in blocks and on damaged copies, and the figures of the block layouts: those the
# generators write with (tools/gbtools/blocks.py) against those the readers read with.
add_executable(test_blocks ${CMAKE_CURRENT_LIST_DIR}/test_blocks.cpp)
target_link_libraries(test_blocks PRIVATE gbconv GTest::gtest_main)
gtest_discover_tests(test_blocks TEST_PREFIX "blocks." DISCOVERY_TIMEOUT 30)

add_executable(block_constants ${CMAKE_CURRENT_LIST_DIR}/block_constants.cpp)
target_link_libraries(block_constants PRIVATE gbconv)
add_test(NAME blocks.constants_match_generators
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/check_block_constants.py
                 $<TARGET_FILE:block_constants>)
set_tests_properties(blocks.constants_match_generators PROPERTIES
                     ENVIRONMENT PYTHONPATH=${PROJECT_SOURCE_DIR}/tools)
