# gbbig, run as a program: tests/test_cli.py drives the built executable.
if(TARGET gbbig)
  add_executable(gbbig_cli_reference ${CMAKE_CURRENT_LIST_DIR}/test_cli_reference.cpp)
  target_link_libraries(gbbig_cli_reference PRIVATE gbconv)
  foreach(group Conversion Streaming Errors Descriptors Parallel Interface)
    add_test(NAME cli.${group}
             COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/test_cli.py
                     --gbbig $<TARGET_FILE:gbbig> --reference $<TARGET_FILE:gbbig_cli_reference>
                     ${group})
  endforeach()
endif()
