// Allocation failures in the XML library: the N-th allocation of a run fails, for N = 1, 2, ... until
// a run needs fewer allocations than that and gets through. A run reads a plugin file into a tree
// (the load's pool takes its chunks from the heap) and writes it, or builds a tree node by node and
// writes it. Every failed run must end in an exception the callers handle, leave nothing behind (the
// sanitizer build runs this program under LeakSanitizer), and the run that gets through must give the
// text of an undisturbed run. This program replaces operator new for the whole process, so it is a
// program of its own: the other XML tests keep the sanitizers' own checks of new and delete.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "creator/xml/xml_lib.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

// -1: every allocation is served; else the number of allocations still served before one fails.
long allocationsBeforeFailure = -1;

void* Allocate(std::size_t size) {
  if (allocationsBeforeFailure == 0) {
    allocationsBeforeFailure = -1;
    throw std::bad_alloc();
  }
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

// Allocations in its scope neither count nor fail: the test's own work around the library's calls.
class Unarmed {
 public:
  Unarmed() : saved_(allocationsBeforeFailure) { allocationsBeforeFailure = -1; }
  ~Unarmed() { allocationsBeforeFailure = saved_; }
  Unarmed(const Unarmed&) = delete;
  Unarmed& operator=(const Unarmed&) = delete;

 private:
  long saved_;
};

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t /*size*/) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t /*size*/) noexcept {
  std::free(block);
}

namespace {

using namespace qbcd;

// How a run ended: "done", or the exception that ended it.
struct Ending {
  bool Done = false;
  bool OutOfMemory = false;  // std::bad_alloc, as the failed allocation raised it
  std::string LibraryError;  // the message of the library's own exception
  std::string Other;         // any other exception: a fault
  std::string Text;          // what a run that got through wrote
  bool FailureMet = false;   // false: the run made fewer than N allocations
};

// Runs Action with its N-th allocation failing (N from 1 on).
template <typename Action>
Ending RunFailing(long n, Action action) {
  Ending ending;
  allocationsBeforeFailure = n - 1;
  try {
    ending.Text = action();
    ending.Done = true;
  } catch (const std::bad_alloc&) {
    ending.OutOfMemory = true;
  } catch (const EXMLLibException& error) {
    ending.LibraryError = error.what();
  } catch (const std::exception& error) {
    ending.Other = error.what();
  }
  ending.FailureMet = allocationsBeforeFailure < 0;
  allocationsBeforeFailure = -1;
  return ending;
}

std::string Saved(const TXMLNode& node) {
  TMemoryStream stream;
  node.SaveToStream(stream);
  return stream.DataString();
}

// What a failed run may end in: loads in the library's own exception, so that the creator's handling
// of a faulty plugin file applies; building and writing trees, which only code does, also in the
// failed allocation's std::bad_alloc.
enum class Answer { LibraryException, AnyException };

// Fails each allocation of Action in turn; checks each ending and the text of the run that got through.
template <typename Action>
void FailEachAllocation(Answer answer, Action action) {
  const std::string expected = action();
  ASSERT_FALSE(expected.empty());
  constexpr long kEnough = 1000000;  // far more allocations than any of these runs makes
  for (long n = 1; n < kEnough; ++n) {
    const Ending ending = RunFailing(n, action);
    ASSERT_TRUE(ending.Other.empty()) << "allocation " << n << ": " << ending.Other;
    if (ending.Done) {
      EXPECT_EQ(ending.Text, expected) << "allocation " << n << " failed and the run went on with another tree";
      // A failure the library gets over (an index it can do without) does not end the loop.
      if (!ending.FailureMet) return;
      continue;
    }
    if (answer == Answer::LibraryException) {
      EXPECT_FALSE(ending.OutOfMemory) << "allocation " << n << ": std::bad_alloc escaped the load";
    }
    EXPECT_TRUE(ending.OutOfMemory || !ending.LibraryError.empty())
        << "allocation " << n << ": the library's exception without a message";
  }
  FAIL() << "no run got through";
}

// A plugin file as the creator reads them: the sample, and one with many detectors, files and
// comments, whose tree takes several chunks of the load's pool.
struct PluginCase {
  const char* name;
  std::string Text;
};

std::string SamplePlugin() {
  return qbcd_test::ReadNativeFile(qbcd_test::SourceDir() + "/samples/plugins/quarnyqt64.xml");
}

std::string LargePlugin() {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- many of everything -->\n<plugin>\n"
      "  <application><name>large</name><displayname>Large &amp; many</displayname></application>\n"
      "  <files>\n";
  for (int i = 0; i < 100; ++i)
    text += "    <optional menuitem=\"Item " + std::to_string(i) + "\">file" + std::to_string(i) + ".txt</optional>\n";
  text += "  </files>\n  <detectors>\n";
  for (int i = 0; i < 100; ++i) {
    text += "    <!-- detector " + std::to_string(i) + " -->\n";
    text += "    <detector type=\"filesys\">[$PROGRAMFILES]\\Vendor" + std::to_string(i) + "\\Program</detector>\n";
  }
  text += "  </detectors>\n  <extras>\n";
  for (int i = 0; i < 40; ++i) text += "    <extra" + std::to_string(i) + " a=\"1\" b=\"2\"/>\n";
  return text + "  </extras>\n</plugin>\n";
}

class LoadingAPlugin : public ::testing::TestWithParam<PluginCase> {
 protected:
  qbcd_test::TempMachine machine_;
};

TEST_P(LoadingAPlugin, EndsInAnExceptionWheneverMemoryFails) {
  ASSERT_FALSE(GetParam().Text.empty()) << "the plugin file could not be read";
  machine_.WriteFile("C:\\Plugins\\plugin.xml", GetParam().Text);
  FailEachAllocation(Answer::LibraryException, [] {
    std::unique_ptr<TXMLLib> document;
    std::string path;
    {
      const Unarmed setUp;
      document = std::make_unique<TXMLLib>();
      path = "C:\\Plugins\\plugin.xml";
    }
    if (!document->LoadFromFile(path)) return std::string("<no tree>");
    const Unarmed readBack;
    return Saved(*document->RootNode());
  });
}

INSTANTIATE_TEST_SUITE_P(Plugins, LoadingAPlugin,
                         ::testing::Values(PluginCase{"Sample", SamplePlugin()}, PluginCase{"Large", LargePlugin()}),
                         qbcd_test::CaseName());

TEST(BuildingATree, EndsInAnExceptionWheneverMemoryFails) {
  FailEachAllocation(Answer::AnyException, [] {
    const std::unique_ptr<TXMLNode> root = TXMLNode::Create();
    root->SetName("plugin");
    TXMLNode* detectors = TXMLNode::Create(*root);
    detectors->SetName("detectors");
    for (int i = 0; i < 40; ++i) {
      TXMLNode* detector = TXMLNode::Create(*detectors);
      detector->SetName("detector");
      detector->Attributes().Add("type", "filesys");
      detector->Value().SetAsString("[$PROGRAMFILES]\\Vendor" + std::to_string(i));
    }
    detectors->Comments().Add("made node by node");
    const std::unique_ptr<TXMLNode> copy = TXMLNode::CreateCopy(nullptr, *detectors);
    return Saved(*root) + Saved(*copy);
  });
}

}  // namespace
