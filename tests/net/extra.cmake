# The network tests drive a whole AppState (the shell's headless harness)
# against the functional test service.
target_sources(qm_net_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/app/app_harness_helpers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/env_helpers.cpp)

# The program under Xvfb against the functional test service.
qm_script_tests(xvfb ${CMAKE_CURRENT_SOURCE_DIR}/net/xvfb 300)


# Allocations that fail on demand, for the syncs that run out of memory, and
# the count of what a sync holds while it sends.
target_sources(qm_net_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/allocation_faults_helpers.cpp)

# Threads that cannot start on demand, for the work that then waits or runs
# where it was asked for.
target_sources(qm_net_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/thread_start_faults_helpers.cpp)
