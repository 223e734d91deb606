# End-to-end scenarios: the real programs under a private Xvfb with real X
# input (tests/e2e/harness.py). Each scenario is its own test, e2e_<scenario>,
# so one failure does not hide the rest.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(ZORVAK_E2E_SCENARIOS
    clear_stage
    wall_run
    jump_to_goal
    release_behind_dialog
    chooser_keys
    custom_course
    best_run
    tessura
    tessura_check
    tessura_legend
    installed_copy
    file_size_limit
    held_lock
    practice
    scaled_judge
    held_f2
    zoom_view
    terminated
    rival_run
    shutter_replay
)

foreach(scenario IN LISTS ZORVAK_E2E_SCENARIOS)
    add_test(NAME e2e_${scenario}
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/e2e/${scenario}.py
                --vexil $<TARGET_FILE:vexil> --vexiledit $<TARGET_FILE:vexiledit>
                --coursecheck $<TARGET_FILE:coursecheck>
                --course ${CMAKE_SOURCE_DIR}/assets/courses/new-stage-1.bmp)
    set_tests_properties(e2e_${scenario} PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE LABELS e2e)
endforeach()
