// Loads the same generated documents with TXMLLib::LoadFromFile, pugixml and tinyxml2 and prints the
// ratios ours/pugixml and ours/tinyxml2: 1000 plugin-sized files, and one 20 MB document with
// attributes, comments, CDATA sections and references. Each run is a fresh child process, so that
// every reader starts cold (no pool, heap or page of an earlier load in place): the child times its
// first load, then a few warm repeats, and reports its peak memory after the first load. The
// readers run in turn within each round, in the opposite order every other round, and the ratios
// are taken round by round (min and median over the rounds). A load includes dropping the document.
#include <sys/resource.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "creator/xml/xml_lib.h"
#include "machine/machine.h"
#include "platform/platform.h"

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

// One load of a case by one reader: every file loaded and dropped; answers the number of children
// of the root elements, so that the readers can be checked to agree.
using Load = std::function<size_t()>;

constexpr int kMaxRepeats = 8;

// What a child reports of its run.
struct Run {
  double first;  // seconds
  std::array<double, kMaxRepeats> repeats;
  long rssBefore, rssAfterFirst;  // peak resident set in KiB
  size_t children;
};

double Seconds(const Load& load, size_t& children) {
  const auto start = std::chrono::steady_clock::now();
  children = load();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

Run RunHere(const Load& load, int repeats) {
  Run run{};
  run.rssBefore = PeakKiB();
  run.first = Seconds(load, run.children);
  run.rssAfterFirst = PeakKiB();
  size_t children = 0;
  for (int i = 0; i < repeats; ++i) run.repeats[static_cast<size_t>(i)] = Seconds(load, children);
  return run;
}

Run RunInChild(const Load& load, int repeats) {
  int channel[2];
  if (::pipe(channel) != 0) std::abort();
  const pid_t child = ::fork();
  if (child < 0) std::abort();
  if (child == 0) {
    const Run run = RunHere(load, repeats);
    const bool sent = ::write(channel[1], &run, sizeof run) == static_cast<ssize_t>(sizeof run);
    ::_exit(sent ? 0 : 1);
  }
  Run run{};
  const bool received = ::read(channel[0], &run, sizeof run) == static_cast<ssize_t>(sizeof run);
  ::close(channel[0]);
  ::close(channel[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!received || status != 0) std::abort();
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Reader {
  Reader(const char* readerName, Load readerLoad) : name(readerName), load(std::move(readerLoad)) {}

  const char* name;
  Load load;
  std::vector<double> firsts, warms, peaks;  // per round: seconds, seconds, MiB grown by the first load
};

// Rounds of one run per reader, in turn; the order is reversed every other round.
void Measure(std::vector<Reader>& readers, int rounds, int repeats) {
  for (int round = 0; round < rounds; ++round) {
    std::vector<Reader*> order;
    for (Reader& reader : readers) order.push_back(&reader);
    if (round % 2 == 1) std::reverse(order.begin(), order.end());
    size_t children = 0;
    for (Reader* reader : order) {
      const Run run = RunInChild(reader->load, repeats);
      if (children != 0 && run.children != children) {
        std::fprintf(stderr, "the readers disagree: %zu and %zu children\n", children, run.children);
        std::exit(1);
      }
      children = run.children;
      reader->firsts.push_back(run.first);
      reader->warms.push_back(Median({run.repeats.begin(), run.repeats.begin() + repeats}));
      reader->peaks.push_back(static_cast<double>(run.rssAfterFirst - run.rssBefore) / 1024);
    }
  }
}

std::vector<double> Ratios(const std::vector<double>& ours, const std::vector<double>& peer) {
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / peer[i]);
  return ratios;
}

void PrintRatios(const char* what, const std::vector<double>& ratios) {
  std::printf("  %-6s min %5.2f  median %5.2f", what, *std::min_element(ratios.begin(), ratios.end()), Median(ratios));
}

void Print(const char* title, const std::vector<Reader>& readers) {
  std::printf("%s\n", title);
  for (const Reader& reader : readers)
    std::printf("  %-9s first load %8.2f ms   warm load %8.2f ms   peak memory +%7.1f MiB  (medians)\n", reader.name,
                Median(reader.firsts) * 1e3, Median(reader.warms) * 1e3, Median(reader.peaks));
  const Reader& ours = readers.front();
  for (size_t i = 1; i < readers.size(); ++i) {
    std::printf("  ours/%s:\n", readers[i].name);
    PrintRatios("first", Ratios(ours.firsts, readers[i].firsts));
    PrintRatios("warm", Ratios(ours.warms, readers[i].warms));
    PrintRatios("peak", Ratios(ours.peaks, readers[i].peaks));
    std::printf("\n");
  }
}

std::vector<Reader> ReadersOf(const std::vector<std::string>& natives) {
  std::vector<std::string> windows;
  for (const auto& native : natives) windows.push_back(platform::WindowsPathOf(native));
  std::vector<Reader> readers;
  readers.emplace_back("ours", [windows] {
    size_t children = 0;
    for (const auto& path : windows) {
      qbcd::TXMLLib document;
      if (!document.LoadFromFile(path)) std::abort();
      children += static_cast<size_t>(document.RootNode()->Nodes().Count());
    }
    return children;
  });
  readers.emplace_back("pugixml", [natives] {
    size_t children = 0;
    for (const auto& path : natives) {
      pugi::xml_document document;
      if (!document.load_file(path.c_str())) std::abort();
      const pugi::xml_node root = document.document_element();
      children += static_cast<size_t>(std::distance(root.begin(), root.end()));
    }
    return children;
  });
  readers.emplace_back("tinyxml2", [natives] {
    size_t children = 0;
    for (const auto& path : natives) {
      tinyxml2::XMLDocument document;
      if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) std::abort();
      for (auto* child = document.RootElement()->FirstChildElement(); child; child = child->NextSiblingElement())
        ++children;
    }
    return children;
  });
  return readers;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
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

  std::printf("load average before: %s\n", LoadAverage().c_str());
  std::vector<Reader> small = ReadersOf(plugins);
  Measure(small, 7, 5);
  Print("1000 plugin-sized files (7 rounds, 5 warm repeats each)", small);
  std::vector<Reader> document = ReadersOf({large});
  Measure(document, 5, 2);
  Print("one 20 MB document (5 rounds, 2 warm repeats each)", document);
  std::printf("load average after: %s\n", LoadAverage().c_str());
  fs::remove_all(folder);
  return 0;
}
