#include "kit/imagex/records.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "kit/tool/tool.h"

namespace imagex {

void WriteField(std::ostream& out, const std::string& text) {
  out << text.size() << ':' << text << ' ';
}

bool ReadField(std::istream& in, std::string& text) {
  size_t length = 0;
  char colon = 0;
  if (!(in >> length) || !in.get(colon) || colon != ':') return false;
  text.assign(length, '\0');
  return static_cast<bool>(in.read(text.data(), static_cast<std::streamsize>(length))) && in.get() == ' ';
}

void ReplaceFile(const std::string& path, const std::string& content) {
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) throw kit_tool::Failure("cannot write '" + temporary + "'");
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) throw kit_tool::Failure("cannot replace '" + path + "'");
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace imagex
