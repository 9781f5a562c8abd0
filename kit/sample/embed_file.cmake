# Turns a binary file into a C++ source defining a function that answers its bytes:
# cmake -DINPUT=file -DOUTPUT=file.cpp -DNAMESPACE=ns -DFUNCTION=name -P embed_file.cmake
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT}
  "// Generated from ${INPUT} at build time.\n#include <string>\n\n"
  "namespace ${NAMESPACE} {\n\nstd::string ${FUNCTION}() {\n"
  "  static const char bytes[] = {${bytes}};\n"
  "  return std::string(bytes, sizeof bytes);\n}\n\n}  // namespace ${NAMESPACE}\n")
