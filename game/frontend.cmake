# The game's front end: the Qt window, the dialogs and the program itself.
add_library(zorvak_frontend STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/window.h ${CMAKE_CURRENT_SOURCE_DIR}/window.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/form3.h ${CMAKE_CURRENT_SOURCE_DIR}/form3.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/form4.h ${CMAKE_CURRENT_SOURCE_DIR}/form4.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/form5.h ${CMAKE_CURRENT_SOURCE_DIR}/form5.cpp
)
target_include_directories(zorvak_frontend PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zorvak_frontend PUBLIC zorvak_game zorvak_chooser zorvak_ui Qt6::Widgets)

add_executable(vexil ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(vexil PRIVATE zorvak_frontend)
