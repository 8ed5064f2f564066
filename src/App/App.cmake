# The application: its object, the main window with the OpenGL check, the
# quit signals and the simulated-board option, and the ZeloVemo program.
if(TARGET zelo_gui_root)
    pkg_check_modules(ZELO_X11 REQUIRED IMPORTED_TARGET x11)

    add_library(zelo_app STATIC
        ${CMAKE_CURRENT_LIST_DIR}/OpenGLCheck.cpp
        ${CMAKE_CURRENT_LIST_DIR}/QuitSignals.cpp
        ${CMAKE_CURRENT_LIST_DIR}/SimulatedBoardKeyboard.cpp
        ${CMAKE_CURRENT_LIST_DIR}/SimulatedBoardOption.cpp
        ${CMAKE_CURRENT_LIST_DIR}/StandaloneApplication.cpp
        ${CMAKE_CURRENT_LIST_DIR}/Window.cpp)
    add_library(Zelo::App ALIAS zelo_app)
    target_link_libraries(zelo_app
        PUBLIC zelo_gui_root zelo_gui zelo_data zelo_hw zelo_hw_simulator
        PRIVATE PkgConfig::ZELO_X11 GL)
    zelo_warnings(zelo_app)

    add_executable(ZeloVemo ${CMAKE_CURRENT_LIST_DIR}/Main.cpp)
    target_link_libraries(ZeloVemo PRIVATE zelo_app)
    zelo_warnings(ZeloVemo)
    zelo_stage_demo_content(ZeloVemo)
endif()
