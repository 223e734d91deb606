# The built-in courses: file format and header, a route from start to goal wide
# and long enough, every route through each hazard, and a clear within 70% of the
# time limit in a play with the hazards running.
add_test(NAME course_check COMMAND coursecheck)
set_tests_properties(course_check PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 900)
# The check's own measures (routes, passage widths, growing pixel sets) on
# pictures made in code.
add_test(NAME course_check_self_test COMMAND coursecheck --self-test)
set_tests_properties(course_check_self_test PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 600)
