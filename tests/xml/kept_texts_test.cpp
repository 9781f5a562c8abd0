// A load keeps the texts and names it decoded in its pool, shared among the objects made in it, and
// an element's attributes as read until someone asks for its list. Whatever happens to a tree after
// its load, each object keeps its own texts: a change reaches one object only, and what leaves the
// document (a handed-over list, a copy, a value) stays readable after the document is gone. Documents
// are loaded from exactly sized heap blocks freed at once, so that the sanitizers see any text still
// read from the input.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "creator/xml/xml_lib.h"
#include "xml_test_support.h"

using namespace qbcd;
using qbcd_test::LoadText;

namespace {

TXMLNode& ChildOf(TXMLNode& node, int32_t index) {
  return *node.Nodes().GetNodeByIndex(index);
}

const std::string& AttributeValue(TXMLNode& node, const std::string& name) {
  return node.Attributes().GetAttributeByName(name)->Value().AsString();
}

// The text of element I, long enough that no string keeps it in its own room.
std::string LongText(int i) {
  return "text number " + std::to_string(i) + " of a document that is read once";
}

TEST(KeptTexts, EachElementKeepsItsOwnDecodedTexts) {
  std::string text = "<r>";
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    text += "<!-- note " + n + " &amp; caf\xC3\xA9 --><e a=\"" + n + " &lt;&quot;" + n +
            "&quot;&gt;\" b=\"caf\xC3\xA9 " + n + "\">" +
            (i % 2 == 0 ? LongText(i) + " &amp; " + n : "<![CDATA[" + LongText(i) + " ]]&gt; <x>]]>") + "</e>";
  }
  TXMLLib document;
  ASSERT_TRUE(LoadText(document, text + "</r>"));
  TXMLNode& root = *document.RootNode();
  ASSERT_EQ(root.Nodes().Count(), 40);
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE("element " + std::to_string(i));
    const std::string n = std::to_string(i);
    TXMLNode& e = ChildOf(root, i);
    EXPECT_EQ(e.Value().AsString(), i % 2 == 0 ? LongText(i) + " & " + n : LongText(i) + " ]]> <x>");
    EXPECT_EQ(e.Value().CData(), i % 2 == 1);
    EXPECT_EQ(AttributeValue(e, "a"), n + " <\"" + n + "\">");
    EXPECT_EQ(AttributeValue(e, "b"), "caf\xE9 " + n);
    EXPECT_EQ(e.Comments().GetComment(0), std::vector<std::string>{"note " + n + " &amp; caf\xE9"});
  }
}

TEST(KeptNames, ManyDistinctNamesStayApart) {
  std::string text = "<r>";
  for (int i = 0; i < 300; ++i) text += "<n" + std::to_string(i) + " a" + std::to_string(i) + "=\"v\"/>";
  TXMLLib document;
  ASSERT_TRUE(LoadText(document, text + "</r>"));
  for (int i = 0; i < 300; ++i) {
    TXMLNode& child = ChildOf(*document.RootNode(), i);
    EXPECT_EQ(child.Name(), "n" + std::to_string(i));
    EXPECT_EQ(child.Attributes().GetAttributeByIndex(0)->Name(), "a" + std::to_string(i));
  }
}

class AfterTheLoad : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadText(document_, "<r><a k=\"" + LongText(1) + "\" j=\"2\">" + LongText(2) + "</a><a k=\"" +
                                        LongText(3) + "\">" + LongText(4) + "</a></r>"));
  }
  TXMLNode& First() { return ChildOf(*document_.RootNode(), 0); }
  TXMLNode& Second() { return ChildOf(*document_.RootNode(), 1); }

  TXMLLib document_;
};

TEST_F(AfterTheLoad, RenamingOneObjectLeavesTheOthersOfTheName) {
  First().SetName("b");
  First().Attributes().GetAttributeByName("k")->SetName("m");
  EXPECT_EQ(First().Name(), "b");
  EXPECT_EQ(Second().Name(), "a");
  EXPECT_EQ(First().Attributes().GetAttributeByIndex(0)->Name(), "m");
  EXPECT_EQ(Second().Attributes().GetAttributeByIndex(0)->Name(), "k");
  EXPECT_EQ(document_.RootNode()->GetNodeByPath("a", nsReturnNil, -1), &Second());
}

TEST_F(AfterTheLoad, ValuesSetChangeOneObjectOnly) {
  const std::string& second = Second().Value().AsString();
  First().Value().SetAsString("new");
  First().Attributes().GetAttributeByName("k")->Value().SetAsString("changed");
  EXPECT_EQ(First().Value().AsString(), "new");
  EXPECT_EQ(second, LongText(4));
  EXPECT_EQ(AttributeValue(First(), "k"), "changed");
  EXPECT_EQ(AttributeValue(Second(), "k"), LongText(3));
  First().Value().SetAsString("");
  EXPECT_TRUE(First().Value().IsEmpty());
}

TEST_F(AfterTheLoad, AttributesAddedFollowTheReadOnes) {
  EXPECT_TRUE(First().Attributes().Add("n", "3"));
  EXPECT_FALSE(First().Attributes().Add("j", "4"));
  First().Attributes().DeleteByName("k");
  EXPECT_EQ(First().Attributes().GetText(First().Adapter()), "j=\"2\" n=\"3\"");
  EXPECT_EQ(Second().Attributes().GetText(Second().Adapter()), "k=\"" + LongText(3) + "\"");
}

TEST_F(AfterTheLoad, AListHandedToAnotherDocumentOutlivesItsOwn) {
  TXMLLib other;
  ASSERT_TRUE(LoadText(other, "<o><x/></o>"));
  TXMLNode& x = ChildOf(*other.RootNode(), 0);
  x.SetAttributes(&First().Attributes(), 1);
  document_.RootNode()->ClearNodes();
  ASSERT_TRUE(LoadText(document_, "<gone/>"));
  EXPECT_EQ(x.Attributes().GetAttributeByIndex(0)->Name(), "k");
  EXPECT_EQ(AttributeValue(x, "k"), LongText(1));
  EXPECT_EQ(AttributeValue(x, "j"), "2");
}

TEST_F(AfterTheLoad, CopiesAndCopiedValuesOutliveTheirDocument) {
  First().Comments().Add("comment");
  std::unique_ptr<TXMLNode> copy = TXMLNode::CreateCopy(nullptr, *document_.RootNode()->Nodes().GetNodeByIndex(0));
  const TXMLValue value = Second().Value();
  TXMLValue assigned;
  assigned = Second().Attributes().GetAttributeByName("k")->Value();
  ASSERT_TRUE(LoadText(document_, "<gone/>"));
  EXPECT_EQ(copy->Name(), "a");
  EXPECT_EQ(copy->Value().AsString(), LongText(2));
  EXPECT_EQ(copy->Comments().GetComment(0), std::vector<std::string>{"comment"});
  document_.Config().AllowRootAttributes = true;
  EXPECT_EQ(AttributeValue(*copy, "k"), LongText(1));
  EXPECT_EQ(value.AsString(), LongText(4));
  EXPECT_EQ(assigned.AsString(), LongText(3));
}

// The node a load reads into from outside was not made in the load's pool: its own texts must not
// stay there, as nothing of the load may hold the pool once the load ends (a bare element), and they
// must stay right beside objects that do (comments and attributes).
bool LoadIntoNode(TXMLNode& node, const std::string& text) {
  auto block = std::make_unique<char[]>(text.size());
  text.copy(block.get(), text.size());
  const char* position = block.get();
  return node.LoadFromBuffer(position, block.get() + text.size());
}

TEST(KeptTexts, ANodeReadIntoFromOutsideKeepsItsOwnTexts) {
  std::unique_ptr<TXMLNode> bare = TXMLNode::Create();
  ASSERT_TRUE(LoadIntoNode(*bare, "<bare>" + LongText(1) + "</bare>"));
  EXPECT_EQ(bare->Name(), "bare");
  EXPECT_EQ(bare->Value().AsString(), LongText(1));

  std::unique_ptr<TXMLNode> full = TXMLNode::Create();
  ASSERT_TRUE(LoadIntoNode(*full, "<!-- before --><a k=\"" + LongText(2) + "\">" + LongText(3) + "<c/></a>"));
  EXPECT_EQ(full->Name(), "a");
  EXPECT_EQ(full->Value().AsString(), LongText(3));
  EXPECT_EQ(full->Comments().GetComment(0), std::vector<std::string>{"before"});
  EXPECT_EQ(ChildOf(*full, 0).Name(), "c");
  TXMLLibConfig config;
  config.AllowRootAttributes = true;
  full->SetConfig(&config);
  EXPECT_EQ(AttributeValue(*full, "k"), LongText(2));
}

}  // namespace
