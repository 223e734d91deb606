# The board server's tests: its store on both engines (a PostgreSQL cluster the
# tests start themselves), its API and pages, its HTTP limits (board_tests);
# and the real zorvakboard on loopback, with the real game's runs, a browser,
# nginx and faults (tests/board/*.py).
add_executable(board_tests
    board/main.cpp
    board/played_runs.h board/postgres_cluster.h board/engines.h
    board/test_board_store.cpp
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
