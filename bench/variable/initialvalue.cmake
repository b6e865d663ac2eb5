# The page's benchmarks against plain Qt, in one program.
if(TL_WITH_QT AND TARGET initialvalue AND TARGET tlhost_core)
  set(CMAKE_AUTOMOC OFF)
  add_library(minimal_qt_plugin MODULE ${CMAKE_CURRENT_LIST_DIR}/MinimalPlugin.cpp)
  target_link_libraries(minimal_qt_plugin PRIVATE kestrel Qt${QT_VERSION_MAJOR}::Widgets)
  target_include_directories(minimal_qt_plugin PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(minimal_qt_plugin PROPERTIES PREFIX "")

  add_executable(initialvalue_bench ${CMAKE_CURRENT_LIST_DIR}/InitialValueBench.cpp)
  target_link_libraries(initialvalue_bench PRIVATE tlhost_core benchmark::benchmark ${CMAKE_DL_LIBS})
  target_compile_definitions(initialvalue_bench PRIVATE
    TL_INITIALVALUE_MODULE="$<TARGET_FILE:initialvalue>"
    TL_MINIMAL_MODULE="$<TARGET_FILE:minimal_qt_plugin>")
  add_dependencies(initialvalue_bench initialvalue minimal_qt_plugin)
endif()
