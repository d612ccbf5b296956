# Allocations that fail on demand, for the edits and readers that run out of memory.
target_sources(qm_model_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/allocation_faults_helpers.cpp)
# A block grown with realloc fails with them: a parser that grows its stack
# so is seen to take the null it gives.
target_link_options(qm_model_tests PRIVATE -Wl,--wrap=realloc)

# Threads that cannot start on demand, for the work that then waits or runs
# where it was asked for.
target_sources(qm_model_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/thread_start_faults_helpers.cpp)
