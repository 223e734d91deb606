# The board server's tests: its store on both engines (a PostgreSQL cluster the
# tests start themselves), its API and pages, its HTTP limits (board_tests);
# and the real zorvakboard on loopback, with the real game's runs, a browser,
# nginx and faults (tests/board/*.py).
add_executable(board_tests
    board/main.cpp
    board/played_runs.h board/postgres_cluster.h board/engines.h
    board/test_board_store.cpp
    board/test_board_api.cpp
    board/test_board_text.cpp
    board/test_board_http.cpp
    board/test_board_cache.cpp
)
target_include_directories(board_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/board)
target_link_libraries(board_tests PRIVATE zorvak_board zorvak_game Qt6::Network GTest::gtest)
zorvak_require_listed(TARGETS board_tests FILES board/test_*.cpp)
add_test(NAME board_unit COMMAND board_tests)
set_tests_properties(board_unit PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1"
    TIMEOUT 600 LABELS board)

# Best-run files for the scripts: played through the game model, or forged.
add_executable(board_runs board/make_runs.cpp board/played_runs.h)
target_include_directories(board_runs PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/board)
target_link_libraries(board_runs PRIVATE zorvak_game Qt6::Gui)

# The scripts need Debian's own Python (its selenium); the harness of the
# end-to-end scenarios serves them too.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(ZORVAK_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ZORVAK_SYSTEM_PYTHON3)
    set(ZORVAK_SYSTEM_PYTHON3 ${Python3_EXECUTABLE})
endif()
add_test(NAME board_e2e
    COMMAND ${ZORVAK_SYSTEM_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/board/board_e2e.py
            --vexil $<TARGET_FILE:vexil> --course ${CMAKE_SOURCE_DIR}/assets/courses/new-stage-1.bmp
            --board $<TARGET_FILE:zorvakboard> --runs $<TARGET_FILE:board_runs>)
set_tests_properties(board_e2e PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE LABELS "board;e2e")
add_test(NAME board_scale
    COMMAND ${ZORVAK_SYSTEM_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/board/board_scale.py
            --board $<TARGET_FILE:zorvakboard> --runs $<TARGET_FILE:board_runs>)
set_tests_properties(board_scale PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE LABELS board)

# The board from inside the game (tests/board/board_game.py): sending a run with
# Ctrl+U, the table window and a rival raced from it; and a stopped board (the
# send queued, the hazard clock at its pace, sent once at the next start).
foreach(scenario IN ITEMS send offline)
    add_test(NAME board_game_${scenario}
        COMMAND ${ZORVAK_SYSTEM_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/board/board_game.py --scenario ${scenario}
                --vexil $<TARGET_FILE:vexil> --course ${CMAKE_SOURCE_DIR}/assets/courses/new-stage-1.bmp
                --board $<TARGET_FILE:zorvakboard> --runs $<TARGET_FILE:board_runs>)
    set_tests_properties(board_game_${scenario} PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE LABELS "board;e2e")
endforeach()
