# The end-to-end play test: the real game under Xvfb with real X input.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND TARGET vexil)
    add_test(NAME e2e_play
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/e2e/play.py $<TARGET_FILE:vexil>
                ${CMAKE_SOURCE_DIR}/assets/courses/21.bmp)
    set_tests_properties(e2e_play PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
endif()
if(Python3_FOUND AND TARGET vexil AND TARGET vexiledit)
    add_test(NAME e2e_tessura
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/e2e/tessura.py $<TARGET_FILE:vexiledit>
                $<TARGET_FILE:vexil>)
    set_tests_properties(e2e_tessura PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
endif()
if(Python3_FOUND AND TARGET vexiledit)
    add_test(NAME e2e_tessura_check
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/e2e/tessura_check.py $<TARGET_FILE:vexiledit>)
    set_tests_properties(e2e_tessura_check PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
endif()
