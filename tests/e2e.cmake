# End-to-end scenarios: the real programs under a private Xvfb with real X
# input (tests/e2e/harness.py). Each scenario is its own test, e2e_<scenario>,
# so one failure does not hide the rest.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(ZORVAK_E2E_SCENARIOS
    clear_stage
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
    zoom_view
    terminated
    clear_kept
    terminated_dialogs
    rival_run
    shutter_replay
)

# These begin the same way, a fresh game loading new-series stage 1: they share
# one X server and game (tests/e2e/shared_game.py), started once by the set-up
# test of the e2e_stage1 fixture and ended by its clean-up. Each is still a test
# of its own (CTest prints its time) that checks only what its own play changed.
set(ZORVAK_E2E_STAGE1_SCENARIOS
    wall_run
    jump_to_goal
    release_behind_dialog
    held_f2
)

set(zorvak_e2e_programs --vexil $<TARGET_FILE:vexil> --vexiledit $<TARGET_FILE:vexiledit>
    --coursecheck $<TARGET_FILE:coursecheck> --course ${CMAKE_SOURCE_DIR}/assets/courses/new-stage-1.bmp)
set(zorvak_e2e_shared ${CMAKE_BINARY_DIR}/e2e-stage1.json)

foreach(scenario IN LISTS ZORVAK_E2E_SCENARIOS)
    add_test(NAME e2e_${scenario}
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/e2e/${scenario}.py ${zorvak_e2e_programs})
    set_tests_properties(e2e_${scenario} PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE LABELS e2e)
endforeach()

add_test(NAME e2e_stage1_start
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/e2e/shared_game.py start --state ${zorvak_e2e_shared}
            ${zorvak_e2e_programs})
add_test(NAME e2e_stage1_stop
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/e2e/shared_game.py stop --state ${zorvak_e2e_shared})
set_tests_properties(e2e_stage1_start PROPERTIES FIXTURES_SETUP e2e_stage1 TIMEOUT 120 RUN_SERIAL TRUE LABELS e2e)
set_tests_properties(e2e_stage1_stop PROPERTIES FIXTURES_CLEANUP e2e_stage1 TIMEOUT 60 RUN_SERIAL TRUE LABELS e2e)
foreach(scenario IN LISTS ZORVAK_E2E_STAGE1_SCENARIOS)
    add_test(NAME e2e_${scenario}
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/e2e/${scenario}.py ${zorvak_e2e_programs}
                --shared ${zorvak_e2e_shared})
    set_tests_properties(e2e_${scenario} PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE LABELS e2e
                         FIXTURES_REQUIRED e2e_stage1)
endforeach()
