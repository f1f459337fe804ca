# Throughput of the conversion to standard forms beside the plain tables, and the filter that
# tools/eval_standard.py drives to measure its quality.
add_executable(bench_standard ${CMAKE_CURRENT_LIST_DIR}/bench_standard.cpp)
target_link_libraries(bench_standard PRIVATE gbconv benchmark::benchmark)

add_executable(standard_filter ${CMAKE_CURRENT_LIST_DIR}/standard_filter.cpp)
target_link_libraries(standard_filter PRIVATE gbconv)
