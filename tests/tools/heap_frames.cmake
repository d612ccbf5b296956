# The heap check counts the faults of the C library's own allocator, which the
# sanitizers replace with theirs: it compiles the heap setting itself, without
# the sanitizer options, even in the sanitizer tree.
add_executable(heap_frames ${src} ${PROJECT_SOURCE_DIR}/src/app/frame_heap.cpp)
target_include_directories(heap_frames PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(heap_frames PRIVATE -Wall -Wextra $<$<BOOL:${QM_WERROR}>:-Werror>)
set_target_properties(heap_frames PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
