# gbbig on many files at once (-i, -d, -r): tests/test_batch.py drives the built executable.
if(TARGET gbbig)
  foreach(group Forms Failures Progress Signals)
    add_test(NAME batch.${group}
             COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/test_batch.py
                     --gbbig $<TARGET_FILE:gbbig> ${group})
  endforeach()
endif()
