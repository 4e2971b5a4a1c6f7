# Files the plug-in reads from its own folder that the build makes: the busy dialog's animation.
add_executable(make_waiting_gif ${CMAKE_CURRENT_LIST_DIR}/resources/makeWaitingGif.cpp)
target_link_libraries(make_waiting_gif PRIVATE ${wxWidgets_LIBRARIES})
# A build-time tool: its own leaks (none expected) must not fail the build of a sanitizer tree.
add_custom_command(OUTPUT ${ZARVO_PLUGIN_DIR}/waiting.gif
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:make_waiting_gif> ${ZARVO_PLUGIN_DIR}/waiting.gif
  DEPENDS make_waiting_gif
  COMMENT "Writing the waiting animation into the plug-in folder"
  VERBATIM)
add_custom_target(zarvo_waiting_gif ALL DEPENDS ${ZARVO_PLUGIN_DIR}/waiting.gif)
add_dependencies(ZarvoTidelink zarvo_waiting_gif)
