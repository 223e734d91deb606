# Every list of sources is written by hand, so a file added to a folder but not
# to its list would never be built. For the files that nothing else refers to
# (test files and benchmarks register themselves; nothing fails to link without
# them) that would go unnoticed: this check stops the configuration instead.
#
#   zorvak_require_listed(TARGETS t1 [t2...] FILES pattern...)
#
# Patterns are relative to the calling folder ("test_*.cpp"); each file that
# matches must be among the sources of one of the targets.
function(zorvak_require_listed)
  cmake_parse_arguments(arg "" "" "TARGETS;FILES" ${ARGN})
  set(listed)
  foreach(target IN LISTS arg_TARGETS)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
      list(APPEND listed ${path})
    endforeach()
  endforeach()
  foreach(pattern IN LISTS arg_FILES)
    file(GLOB present CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    foreach(path IN LISTS present)
      if(NOT path IN_LIST listed)
        file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${path})
        message(FATAL_ERROR "${name} is in no source list: add it to ${arg_TARGETS} in "
                            "${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt")
      endif()
    endforeach()
  endforeach()
endfunction()
