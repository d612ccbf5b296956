# What a hostile input may cost is counted by the one replaced operator new.
target_sources(qm_codecs_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/allocation_faults_helpers.cpp)
