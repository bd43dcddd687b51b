# Exports checked by independent programs: a small tool writes SVG and DXF files from tables of
# documents; ezdxf reads and audits every DXF, and a browser renders the SVG of every entity type.
if(NOT QUORLIN_E2E_TESTS)
  return()
endif()
add_executable(export_samples ${CMAKE_CURRENT_LIST_DIR}/export_samples_main.cpp)
target_link_libraries(export_samples PRIVATE quorlin_documents)
add_test(NAME backend_py.dxf_export_ezdxf
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/dxf_export_check.py
                 $<TARGET_FILE:export_samples>)
add_test(NAME backend_py.svg_export_render
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/svg_export_render_check.py
                 $<TARGET_FILE:export_samples>)
# The SVG laser profile read back by xml.etree, Inkscape and rsvg.
add_test(NAME backend_py.svg_laser_profile
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/svg_laser_profile_check.py
                 $<TARGET_FILE:export_samples>)
set_tests_properties(backend_py.dxf_export_ezdxf backend_py.svg_export_render
                     backend_py.svg_laser_profile PROPERTIES LABELS python)
# Real drawings: a fixed sample of the librecad-data DXF library and of the system's icons
# imported with the real-geometry options, exported again and measured against ezdxf's bbox
# and the size the SVG root states.  `make stress` runs it on every file.
add_test(NAME backend_py.import_corpus
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/import_corpus_check.py
                 --run-tresk $<TARGET_FILE:run_tresk> --sample)
set_tests_properties(backend_py.import_corpus PROPERTIES TIMEOUT 300 LABELS python)
# Every librecad-data drawing imported with dxf_curves "arcs": its length is ezdxf's within 0.1 %
# (bulges, ARCs, circles and ellipses measured as curves, not chords).
add_test(NAME backend_py.dxf_lengths_arcs
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/import_corpus_check.py
                 --run-tresk $<TARGET_FILE:run_tresk> --lengths arcs)
set_tests_properties(backend_py.dxf_lengths_arcs PROPERTIES TIMEOUT 300 LABELS python)
# LibreCAD (when installed) renders the DXF export of a plate of fillets, slots and holes with its
# arcs drawn as arcs, within 0.05 mm of the original; skipped without LibreCAD.
add_test(NAME backend_py.librecad_render
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/librecad_render_check.py
                 --run-tresk $<TARGET_FILE:run_tresk>)
set_tests_properties(backend_py.librecad_render PROPERTIES TIMEOUT 300 LABELS python
                     SKIP_RETURN_CODE 77)
# A small committed corpus of DXF files from an independent writer (ezdxf): R12, R2000, R2018,
# inches, mirrored extrusion, a full ellipse and a spline, imported, exported with y up and
# measured against ezdxf's audit and bbox of the original in millimetres.
add_test(NAME backend_py.dxf_corpus
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/dxf_corpus_check.py
                 --run-tresk $<TARGET_FILE:run_tresk>)
set_tests_properties(backend_py.dxf_corpus PROPERTIES TIMEOUT 300 LABELS python)
