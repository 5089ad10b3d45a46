# The conversion of a document to RTF builds on the translator and the RTF
# writer, which themselves read documents, so it is a library of its own.
add_library(vel_doc_rtf STATIC ${CMAKE_CURRENT_SOURCE_DIR}/DocPDBToRtf.cpp)
target_link_libraries(vel_doc_rtf PUBLIC vel_options vel_doc vel_doc2rtf vel_rtfwrite)
