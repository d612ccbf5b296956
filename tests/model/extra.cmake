# Allocations that fail on demand, for the edits and readers that run out of memory.
target_sources(qm_model_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/allocation_faults_helpers.cpp)
