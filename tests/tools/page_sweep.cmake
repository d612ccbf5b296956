# Every page headless over a sweep of widths and scales: the page fixture's
# sources beside every library.
add_executable(page_sweep ${src} ${CMAKE_CURRENT_SOURCE_DIR}/pages/page_harness_helpers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pages/page_views_helpers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pages/sample_budget_helpers.cpp ${CMAKE_CURRENT_SOURCE_DIR}/app/app_harness_helpers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/app/env_helpers.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/ui_harness_helpers.cpp)
target_include_directories(page_sweep PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(page_sweep PRIVATE ${QM_AREA_TARGETS} qm_stand_in_pages qm_paths)
set_target_properties(page_sweep PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)

# The pages at every width from 320 to 1440 px in 40 px steps, heights 820,
# 600 and 400 px and scales 1, 1.5 and 2; the calendar's views apart, so that
# each area reads its own. Every other view comes from the page table
# (tests/pages/page_views.h), so a new page is swept without a line here.
set(calendar_views month,week,day)
add_test(NAME page_sweep COMMAND page_sweep --except ${calendar_views})
add_test(NAME page_sweep_calendar COMMAND page_sweep --views ${calendar_views})
set_tests_properties(page_sweep page_sweep_calendar PROPERTIES TIMEOUT 600)
# Every widget with a tooltip in every view, at a phone's width and a
# desktop's: resting on it shows its tip.
add_test(NAME page_sweep_tips COMMAND page_sweep --tips)
set_tests_properties(page_sweep_tips PROPERTIES TIMEOUT 600)
# Every widget of every view and dialog, at the same two widths: resting the
# pointer on it, the program keeps the idle pace.
add_test(NAME page_sweep_rest COMMAND page_sweep --rest)
set_tests_properties(page_sweep_rest PROPERTIES TIMEOUT 600)
