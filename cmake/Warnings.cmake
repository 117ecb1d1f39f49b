# Common flags for every target of the project.
add_library(miravela_build_settings INTERFACE)
target_compile_features(miravela_build_settings INTERFACE cxx_std_17)
target_compile_options(miravela_build_settings INTERFACE
    -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual)
target_compile_definitions(miravela_build_settings INTERFACE
    QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER
    QT_DISABLE_DEPRECATED_BEFORE=0x050F00)
if(MIRAVELA_ASAN)
    target_compile_options(miravela_build_settings INTERFACE -fsanitize=address -fno-omit-frame-pointer)
    target_link_options(miravela_build_settings INTERFACE -fsanitize=address)
endif()
