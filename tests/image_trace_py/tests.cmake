# Decoding checked by an independent reader: a small committed corpus of files written by
# other programs (RGBA TIFFs with straight and premultiplied alpha, truncated photos) is
# decoded by a small tool and by Pillow, and the two must agree.
if(NOT QUORLIN_E2E_TESTS)
  return()
endif()
add_executable(decode_samples ${CMAKE_CURRENT_LIST_DIR}/decode_samples_main.cpp)
target_link_libraries(decode_samples PRIVATE quorlin_image_trace)
add_test(NAME image_trace_py.image_corpus_pillow
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/image_corpus_check.py
                 $<TARGET_FILE:decode_samples>)
set_tests_properties(image_trace_py.image_corpus_pillow PROPERTIES LABELS python)
