# Extracts the operator texts of src/ into the template of the catalogues.
#
#   cmake -DXGETTEXT=<xgettext> -DSOURCE_DIR=<checkout> -DOUTPUT=<template> [-DCOPY=<file>]
#         -P po/extract_texts.cmake
#
# The build runs it (target qel_text_template): OUTPUT is the build's fresh template, COPY the
# one kept in po/, rewritten only when the texts or their files change.

# The translation calls, the marker of texts kept for later, and the helpers that take a text
# literal and translate it themselves (name:argument). A helper is listed here only when every
# call passes a literal; tables, variables and the branches of "?:" use TranslateLater. xgettext
# takes one argument per name and run: a helper with several texts gets one run per argument.
set(keywords
    Translate TranslateRepeated TranslateLater
    # Operator interface: group boxes, rows and check boxes of the settings dialogs.
    ConfigGroup:1 PitchGroup:1 WrappedLabel:1 RibbonBar:1 CheckBox:1 AddCheck:2 AddNumber:2
    AddText:2 AddAddress:2 AddDegrees:2 AddPortList:2 AddFolder:2 BuildBorderGroup:1
    # Questions, progress lines and status texts.
    ZxyFieldAgreed:1 ProgressMessage:1 ProgressDetails:2 ReportLinkState:2)
set(second_keywords AddFolder:4 BuildBorderGroup:3 ReportLinkState:3)
set(third_keywords ReportLinkState:4)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h)
list(SORT sources)
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})
list(JOIN sources "\n" source_list)
file(WRITE ${OUTPUT}.sources "${source_list}\n")

set(join)
foreach(run IN ITEMS keywords second_keywords third_keywords)
    set(arguments)
    foreach(keyword IN LISTS ${run})
        list(APPEND arguments --keyword=${keyword})
    endforeach()
    execute_process(
        COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8 --keyword ${arguments} ${join}
                --add-location=file --package-name=qelServer --files-from=${OUTPUT}.sources
                --output=${OUTPUT}.new
        WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "xgettext failed (${result})")
    endif()
    set(join --join-existing)
endforeach()

# The creation date would change the kept template on every run.
file(READ ${OUTPUT}.new template)
string(REGEX REPLACE "\"POT-Creation-Date: [^\n]*\n" "" template "${template}")
string(REGEX REPLACE "^[^\n]*\n#[^\n]*\n#[^\n]*\n#[^\n]*\n#\n"
       "# Texts of qelServer, extracted from src/ by the build (po/extract_texts.cmake).\n"
       template "${template}")
file(WRITE ${OUTPUT} "${template}")
file(REMOVE ${OUTPUT}.new ${OUTPUT}.sources)
if(COPY)
    execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT} ${COPY})
endif()
