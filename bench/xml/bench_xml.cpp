// Loads the same generated documents with TXMLLib::LoadFromFile, pugixml and tinyxml2 and prints
// the time ratios ours/pugixml and ours/tinyxml2: 1000 plugin-sized files, and one 20 MB document
// with attributes, comments, CDATA sections and references.
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "creator/xml/xml_lib.h"
#include "platform/platform.h"
#include "platform/posix/machine.h"

namespace {

namespace fs = std::filesystem;

std::string PluginText(int number) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- Plugin definition " + std::to_string(number) +
                     " -->\r\n<plugin>\r\n";
  text += "  <Name>Application " + std::to_string(number) + "</Name>\r\n";
  text += "  <Purpose>Repairs &amp; recovers files &lt;fast&gt; on the CD</Purpose>\r\n";
  text += "  <Website>http://www.example.org/app" + std::to_string(number) + "/</Website>\r\n";
  text += "  <Files>\r\n";
  for (int i = 0; i < 8; ++i)
    text += "    <File source=\"&lt;$PROGRAMFILES&gt;\\App" + std::to_string(number) + "\\file" + std::to_string(i) +
            ".dll\" target=\"Apps\\App" + std::to_string(number) + "\" />\r\n";
  text += "  </Files>\r\n  <Menu>\r\n    <Entry caption=\"Start caf\xC3\xA9\">app.exe</Entry>\r\n  </Menu>\r\n";
  text += "  <Detect>\r\n    <Folder>&lt;$PROGRAMFILES&gt;\\App" + std::to_string(number) + "</Folder>\r\n";
  text += "    <Registry key=\"HKLM\\Software\\App\" value=\"InstallPath\" />\r\n  </Detect>\r\n</plugin>\r\n";
  return text;
}

std::string LargeText(size_t targetSize) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<catalog>\r\n";
  for (int i = 0; text.size() < targetSize; ++i) {
    const std::string n = std::to_string(i);
    text += "  <!-- entry " + n + " -->\r\n";
    text +=
        "  <entry id=\"" + n + "\" kind=\"tool &amp; utility\" size=\"" + std::to_string(i * 37 % 100000) + "\">\r\n";
    text += "    <title>Entry &quot;" + n + "&quot; &lt;recovery&gt;</title>\r\n";
    text += "    <script><![CDATA[if (a < b && c > d) run(\"" + n + "\");]]></script>\r\n";
    text += "    <note>Plain text for entry " + n + " with some length to it, caf\xC3\xA9.</note>\r\n";
    text += "    <empty flag=\"yes\"/>\r\n  </entry>\r\n";
  }
  return text + "</catalog>\r\n";
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

struct Timing {
  double seconds;   // the best of the rounds
  size_t children;  // of the root elements, as the reader saw them
};

Timing BestOf(int rounds, const std::function<size_t()>& work) {
  Timing timing{1e30, 0};
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    timing.children = work();
    timing.seconds =
        std::min(timing.seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return timing;
}

// Each reader runs in a process of its own: in one process, a reader would find the heap that the
// reader before it had grown, and its pages already in place.
Timing Time(int rounds, const std::function<size_t()>& work) {
  int channel[2];
  if (::pipe(channel) != 0) std::abort();
  const pid_t child = ::fork();
  if (child < 0) std::abort();
  if (child == 0) {
    const Timing timing = BestOf(rounds, work);
    const bool sent = ::write(channel[1], &timing, sizeof timing) == static_cast<ssize_t>(sizeof timing);
    ::_exit(sent ? 0 : 1);
  }
  Timing timing{};
  const bool received = ::read(channel[0], &timing, sizeof timing) == static_cast<ssize_t>(sizeof timing);
  ::close(channel[0]);
  ::close(channel[1]);
  ::waitpid(child, nullptr, 0);
  if (!received) std::abort();
  return timing;
}

struct Figures {
  double ours, pugi, tiny;
};

Figures Measure(const std::vector<std::string>& natives, int rounds) {
  std::vector<std::string> windows;
  for (const auto& native : natives) windows.push_back(platform::WindowsPathOf(native));
  const Timing ours = Time(rounds, [&] {
    size_t children = 0;
    for (const auto& path : windows) {
      qbcd::TXMLLib document;
      if (!document.LoadFromFile(path)) std::abort();
      children += static_cast<size_t>(document.RootNode()->Nodes().Count());
    }
    return children;
  });
  const Timing pugi = Time(rounds, [&] {
    size_t children = 0;
    for (const auto& path : natives) {
      pugi::xml_document document;
      if (!document.load_file(path.c_str())) std::abort();
      children +=
          static_cast<size_t>(std::distance(document.document_element().begin(), document.document_element().end()));
    }
    return children;
  });
  const Timing tiny = Time(rounds, [&] {
    size_t children = 0;
    for (const auto& path : natives) {
      tinyxml2::XMLDocument document;
      if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) std::abort();
      for (auto* child = document.RootElement()->FirstChildElement(); child; child = child->NextSiblingElement())
        ++children;
    }
    return children;
  });
  if (ours.children != pugi.children || ours.children != tiny.children) {
    std::fprintf(stderr, "the readers disagree: %zu %zu %zu children\n", ours.children, pugi.children, tiny.children);
    std::exit(1);
  }
  return {ours.seconds, pugi.seconds, tiny.seconds};
}

void Print(const char* what, const Figures& f) {
  std::printf("%-28s ours %8.2f ms  pugixml %8.2f ms  tinyxml2 %8.2f ms  ours/pugixml %5.2f  ours/tinyxml2 %5.2f\n",
              what, f.ours * 1e3, f.pugi * 1e3, f.tiny * 1e3, f.ours / f.pugi, f.ours / f.tiny);
}

}  // namespace

int main() {
  const fs::path folder = fs::temp_directory_path() / ("bench_xml." + std::to_string(::getpid()));
  fs::create_directories(folder / "plugins");
  // A machine of its own, so that the bench leaves no default machine behind.
  platform::CreateMachine((folder / "machine").string(), 64, "Bench");
  setenv("QBCD_MACHINE", (folder / "machine").c_str(), 1);
  platform::Machine::Reset();
  platform::ResetServices();

  std::vector<std::string> plugins;
  for (int i = 0; i < 1000; ++i) {
    plugins.push_back((folder / "plugins" / ("plugin" + std::to_string(i) + ".xml")).string());
    WriteFile(plugins.back(), PluginText(i));
  }
  const std::string large = (folder / "large.xml").string();
  WriteFile(large, LargeText(20u << 20));

  Print("1000 plugin-sized files", Measure(plugins, 5));
  Print("one 20 MB document", Measure({large}, 3));
  fs::remove_all(folder);
  return 0;
}
