# Tessura: the model and window in a library the tests link, and the program.
add_library(zorvak_tessura STATIC
    ${CMAKE_CURRENT_LIST_DIR}/tessura_model.cpp ${CMAKE_CURRENT_LIST_DIR}/tessura_model.h
    ${CMAKE_CURRENT_LIST_DIR}/tessura_window.cpp ${CMAKE_CURRENT_LIST_DIR}/tessura_window.h
)
target_include_directories(zorvak_tessura PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zorvak_tessura PUBLIC zorvak_course zorvak_platform zorvak_chooser zorvak_ui Qt6::Gui Qt6::Widgets)

add_executable(vexiledit ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
# zorvak_assets carries the window icon.
target_link_libraries(vexiledit PRIVATE zorvak_tessura zorvak_chooser zorvak_ui zorvak_course zorvak_assets Qt6::Widgets)
