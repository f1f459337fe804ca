# Throughput of the code detector, and the small program that tools/eval_detect.py drives to
# measure its accuracy.
add_executable(bench_detect ${CMAKE_CURRENT_LIST_DIR}/bench_detect.cpp)
target_link_libraries(bench_detect PRIVATE gbconv benchmark::benchmark)

add_executable(detect_eval ${CMAKE_CURRENT_LIST_DIR}/detect_eval.cpp)
target_link_libraries(detect_eval PRIVATE gbconv)
