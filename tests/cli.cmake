# gbbig, run as a program: tests/test_cli.py drives the built executable.  Its references: a
# whole file converted in memory by the line converter, and the standard forms streamed by the
# conversion core (bench/standard_filter.cpp, built here too for builds without benchmarks).
if(TARGET gbbig)
  add_executable(gbbig_cli_reference ${CMAKE_CURRENT_LIST_DIR}/test_cli_reference.cpp)
  target_link_libraries(gbbig_cli_reference PRIVATE gbconv)
  add_executable(gbbig_cli_standard_reference ${PROJECT_SOURCE_DIR}/bench/standard_filter.cpp)
  target_link_libraries(gbbig_cli_standard_reference PRIVATE gbconv)
  foreach(group Conversion Streaming Errors Descriptors Parallel Interface Standard Vocabulary Gbk)
    add_test(NAME cli.${group}
             COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/test_cli.py
                     --gbbig $<TARGET_FILE:gbbig> --reference $<TARGET_FILE:gbbig_cli_reference>
                     --standard-reference $<TARGET_FILE:gbbig_cli_standard_reference>
                     ${group})
  endforeach()
endif()
