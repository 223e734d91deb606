# The end-to-end play test: the real game under Xvfb with real X input.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND TARGET vexil)
    add_test(NAME e2e_play
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/e2e/play.py $<TARGET_FILE:vexil>
                ${CMAKE_SOURCE_DIR}/assets/courses/21.bmp)
    set_tests_properties(e2e_play PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
endif()
