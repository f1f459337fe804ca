# The code detector, and a check that its frequency blocks are what tools/gen_freq.py writes.
#
# This file is also a script (cmake -P) for that check: it runs the generator into a fresh
# folder and compares the output with resources/ byte for byte.
if(CMAKE_SCRIPT_MODE_FILE)
  file(REMOVE_RECURSE "${OUT}")
  execute_process(COMMAND "${PYTHON}" "${SRC}/tools/gen_freq.py" --out "${OUT}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tools/gen_freq.py failed: ${rc}")
  endif()
  foreach(name freq_gb2312.bin freq_big5.bin)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUT}/${name}"
                            "${SRC}/resources/${name}" RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
      message(FATAL_ERROR "resources/${name} differs from what tools/gen_freq.py writes")
    endif()
  endforeach()
  return()
endif()

add_executable(test_detect ${CMAKE_CURRENT_LIST_DIR}/test_detect.cpp)
target_link_libraries(test_detect PRIVATE gbconv GTest::gtest_main)
gtest_discover_tests(test_detect)

add_test(NAME detect_freq_blocks_match_generator
         COMMAND ${CMAKE_COMMAND} -DPYTHON=${Python3_EXECUTABLE} -DSRC=${PROJECT_SOURCE_DIR}
                 -DOUT=${CMAKE_CURRENT_BINARY_DIR}/gen_freq_out -P ${CMAKE_CURRENT_LIST_FILE})
