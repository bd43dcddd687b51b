# DXF export checked by an independent reader: a small program writes DXF files from a table of
# documents and ezdxf reads and audits every one of them.
add_executable(dxf_export_samples ${CMAKE_CURRENT_LIST_DIR}/dxf_samples_main.cpp)
target_link_libraries(dxf_export_samples PRIVATE quorlin_backend)
add_test(NAME backend_py.dxf_export_ezdxf
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/dxf_export_check.py
                 $<TARGET_FILE:dxf_export_samples>)
