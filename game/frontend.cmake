# The game's front end: the Qt window, the dialogs and the program itself.
add_library(zorvak_frontend STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/window.h ${CMAKE_CURRENT_SOURCE_DIR}/window.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/form3.h ${CMAKE_CURRENT_SOURCE_DIR}/form3.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/form4.h ${CMAKE_CURRENT_SOURCE_DIR}/form4.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/form5.h ${CMAKE_CURRENT_SOURCE_DIR}/form5.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/held_buttons.h ${CMAKE_CURRENT_SOURCE_DIR}/held_buttons.cpp
)
target_include_directories(zorvak_frontend PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zorvak_frontend PUBLIC zorvak_game zorvak_chooser Qt6::Widgets Qt6::Multimedia)
# On X11 the held mouse buttons are asked of the X server (held_buttons.cpp).
find_path(ZORVAK_XCB_INCLUDE xcb/xcb.h)
find_library(ZORVAK_XCB_LIBRARY xcb)
if(ZORVAK_XCB_INCLUDE AND ZORVAK_XCB_LIBRARY)
    target_compile_definitions(zorvak_frontend PRIVATE ZORVAK_HAVE_XCB)
    target_include_directories(zorvak_frontend PRIVATE ${ZORVAK_XCB_INCLUDE})
    target_link_libraries(zorvak_frontend PRIVATE ${ZORVAK_XCB_LIBRARY})
endif()

add_executable(vexil ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(vexil PRIVATE zorvak_frontend)
