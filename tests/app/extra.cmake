# The widget kit's tests drive the toolkit's headless harness.
target_sources(qm_app_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ui/ui_harness_helpers.cpp)

# The kit's gallery and the program itself under a private Xvfb server.
qm_script_tests(xvfb ${CMAKE_CURRENT_SOURCE_DIR}/app/xvfb 300)

# The state and loop over a fake window, many times in one process, with the
# stand-in worker busy; LeakSanitizer fails it on any leak.
add_test(NAME app_lifecycle COMMAND app_lifecycle 20)

# The open's faults are counted in the release program, which only the full
# scripts/test builds before its tests: without it the test is skipped.
set_tests_properties(xvfb_shell_open_faults PROPERTIES SKIP_RETURN_CODE 77)

# Three starts on the 16x heavy budget, each reading and saving it: slow on a loaded machine.
set_tests_properties(xvfb_shell_signals PROPERTIES TIMEOUT 900)

# The heap setting with the C library's allocator (the tool is built without
# the sanitizers): frames keep their memory, a large free block goes back.
add_test(NAME frame_heap COMMAND heap_frames)

# Allocations that fail on demand, for the loop's frames that run out of memory.
target_sources(qm_app_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/allocation_faults_helpers.cpp)
# A block grown with realloc fails with them: the readers' parser grows its stack so.
target_link_options(qm_app_tests PRIVATE -Wl,--wrap=realloc)

# Ten starts, each resting seconds at a time on the idle window and its fields.
set_tests_properties(xvfb_shell_resting_fields PROPERTIES TIMEOUT 900)

# Starts under limits on the address space run the release program, which
# only the full scripts/test builds before its tests: without it the test is skipped.
set_tests_properties(xvfb_shell_address_limit PROPERTIES SKIP_RETURN_CODE 77)
# The heavy budget's starts from the refusal up, on three CPU sets, X11 and Wayland: minutes.
set_tests_properties(xvfb_shell_heavy_address_limit PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
