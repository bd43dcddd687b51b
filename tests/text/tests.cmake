# Text as geometry checked from outside: every JIS X 0208 character through `tresk text`
# (outlines with nothing missing, level-1 kanji in single line with no fallback), and the
# outlines against Chromium's rendering of the same text (intersection over union >= 0.9), and
# the DXF files read by ezdxf.
if(NOT QUORLIN_E2E_TESTS)
  return()
endif()
add_test(NAME text.jis_coverage
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/jis_coverage_check.py $<TARGET_FILE:tresk>)
add_test(NAME text.outline_render
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/outline_render_check.py $<TARGET_FILE:tresk>)
add_test(NAME text.dxf_ezdxf
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/text_dxf_check.py $<TARGET_FILE:tresk>)
set_tests_properties(text.jis_coverage text.outline_render text.dxf_ezdxf PROPERTIES TIMEOUT 300 LABELS python)
