/*
 * Exercises the XML tree model: path lookup with bracketed occurrence suffixes, the nsReturnNil,
 * nsRaise and nsCreate modes, child and attribute lists, comment and value rules, node name
 * checks, deep copies and loading from files. Most tests share the Model fixture, whose document
 * is loaded fresh from kItems before each test. Several tests change a field of document_.Config()
 * partway through to show that lookups, name checks and root attribute access read the shared
 * config at each call, not when the nodes were built. The Files tests load from files written
 * through a TempMachine.
 */
#include <gtest/gtest.h>

#include "creator/xml/xml_lib.h"
#include "platform/platform.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"
#include "xml_test_support.h"

using namespace qbcd;
using qbcd_test::LoadText;
using qbcd_test::MessageOf;

namespace {

// Root r holds four children in order: item "0", an empty other, item "1" and a. Under a are b0,
// b1 and b2, and only b2 has children, c0 and c1. The path cases count occurrences against this
// shape; for example item[1] is the second item, whose value is "1".
const char* const kItems =
    "<r><item>0</item><other/><item>1</item><a><b>b0</b><b>b1</b><b>b2<c>c0</c><c>c1</c></b></a></r>";

// Each test gets its own freshly loaded copy of kItems, so edits made by one test never reach
// another.
class Model : public testing::Test {
 protected:
  // Asserting the load here keeps every test from running against a missing root.
  void SetUp() override { ASSERT_TRUE(LoadText(document_, kItems)); }
  // Dereferences RootNode() without a check, which holds only because SetUp asserted that the load
  // succeeded.
  TXMLNode& Root() { return *document_.RootNode(); }
  TXMLLib document_;
};

// One GetNodeByPath call on the root and the value it should reach.
struct PathCase {
  const char* name;
  const char* path;
  // Occurrence argument passed next to the path; -1 leaves the choice to the suffixes written in
  // the path.
  int32_t index;
  const char* value;  // nullptr: no node
};

class PathLookup : public Model, public testing::WithParamInterface<PathCase> {};

// The lookup uses nsReturnNil, so a path that matches nothing yields nullptr instead of raising.
TEST_P(PathLookup, FindsTheOccurrence) {
  TXMLNode* node = Root().GetNodeByPath(GetParam().path, nsReturnNil, GetParam().index);
  if (GetParam().value == nullptr) {
    EXPECT_EQ(node, nullptr);
  } else {
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Value().AsString(), GetParam().value);
  }
}

// Traced against kItems: "item[1]" skips item "0" and lands on "1", and "item[5]" is past both
// items, giving nullptr. "item[1]" combined with index 0 also expects nullptr, so the index
// argument does not replace the suffix. "a/b[2]/c" reaches b2 and then its first c, "c0". "a[1]/b"
// fails because r has only one a. A non-numeric suffix as in "item[x]" falls back to the first
// occurrence, and outer blanks are trimmed.
INSTANTIATE_TEST_SUITE_P(
    Suffixes, PathLookup,
    testing::Values(
        PathCase{"SuffixPicksTheOccurrence", "item[1]", -1, "1"}, PathCase{"SuffixZeroIsTheFirst", "item[0]", -1, "0"},
        PathCase{"NoSuffixIsTheFirst", "item", -1, "0"}, PathCase{"NonNumericSuffixIsTheFirst", "item[x]", -1, "0"},
        PathCase{"SuffixPastTheEnd", "item[5]", -1, nullptr}, PathCase{"BlanksAroundAreTrimmed", " item[1] ", -1, "1"},
        PathCase{"IndexArgument", "item", 1, "1"}, PathCase{"SuffixAndIndexArgument", "item[1]", 0, nullptr},
        PathCase{"SuffixOnTheParent", "a/b[2]/c", -1, "c0"}, PathCase{"SuffixesOnTwoLevels", "a/b[2]/c[1]", -1, "c1"},
        PathCase{"NestedWithoutSuffix", "a/b", -1, "b0"}, PathCase{"NestedSuffix", "a/b[1]", -1, "b1"},
        PathCase{"NestedIndexArgument", "a/b", 1, "b1"}, PathCase{"MissingParentOccurrence", "a[1]/b", -1, nullptr},
        PathCase{"NamesKeepTheirLetterCase", "Item", -1, nullptr},
        PathCase{"NestedSuffixPastTheEnd", "a/b[2]/c[7]", -1, nullptr}),
    qbcd_test::CaseName());

// Setting IgnoreNodeNameCase after the load is enough, and path lookup and CountOfName then both
// compare names without letter case. CountOfName also trims " Item " before comparing, so it finds
// both items.
TEST_F(Model, NameLookupsFollowTheCaseSetting) {
  document_.Config().IgnoreNodeNameCase = true;
  ASSERT_NE(Root().GetNodeByPath("ITEM[1]", nsReturnNil, -1), nullptr);
  EXPECT_EQ(Root().GetNodeByPath("ITEM[1]", nsReturnNil, -1)->Value().AsString(), "1");
  EXPECT_EQ(Root().Nodes().CountOfName(" Item "), 2);
}

// In raise mode the message names only the part of the path still unresolved. For "a/x", a is
// found, so only "x" is reported; for "x/y" nothing matched, so the whole "x/y" is. A path that
// resolves returns its node just as in nil mode.
TEST_F(Model, RaiseModeNamesTheRemainder) {
  EXPECT_EQ(MessageOf<EXMLNodeNotFound>([&] { Root().GetNodeByPath("a/x", nsRaise, -1); }), "node \"x\" not found!");
  EXPECT_EQ(MessageOf<EXMLNodeNotFound>([&] { Root().GetNodeByPath("x/y", nsRaise, -1); }), "node \"x/y\" not found!");
  EXPECT_EQ(Root().GetNodeByPath("a/b[2]/c[1]", nsRaise, -1)->Value().AsString(), "c1");
}

// nsCreate builds each missing level. Looking up "x/y" under the empty other creates x and then y
// inside it, so other gains exactly one child. A created node has the same level, path and config
// as a loaded node. Path() is the parent's path, "r/other/x", without the node's own name.
TEST_F(Model, CreateModeAddsOneNodePerMissingLevel) {
  TXMLNode& other = *Root().GetNodeByPath("other", nsReturnNil, -1);
  TXMLNode* y = other.GetNodeByPath("x/y", nsCreate, -1);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->Name(), "y");
  EXPECT_EQ(y->Path(), "r/other/x");
  EXPECT_EQ(y->Level(), 3);
  EXPECT_EQ(y->Config(), &document_.Config());
  ASSERT_EQ(other.Nodes().Count(), 1);
  EXPECT_EQ(other.Nodes().GetNodeByIndex(0)->Nodes().GetNodeByIndex(0), y);
  // With only two items present, "item[4]" still creates a node named item, and that node ends up
  // as r's last child.
  TXMLNode* created = Root().GetNodeByPath("item[4]", nsCreate, -1);
  EXPECT_EQ(created->Name(), "item");
  EXPECT_EQ(Root().Nodes().GetNodeByIndex(Root().Nodes().Count() - 1), created);
}

// With CheckNodeNames on, creating a node with a name that fails the check raises
// EXMLNodeNameInvalid. The child count stays as it was, so no half-made node remains in the list.
TEST_F(Model, AnInvalidCreatedNameLeavesNoNode) {
  document_.Config().CheckNodeNames = true;
  const int32_t before = Root().Nodes().Count();
  EXPECT_THROW(Root().GetNodeByPath("1bad", nsCreate, -1), EXMLNodeNameInvalid);
  EXPECT_EQ(Root().Nodes().Count(), before);
}

// Attributes() on the root raises unless AllowRootAttributes is set, and child nodes are not
// affected. The setting is read on every call, so switching it on later takes effect at once.
TEST_F(Model, RootAttributesNeedTheSetting) {
  EXPECT_EQ(MessageOf<EXMLInvalidOperation>([&] { Root().Attributes(); }), "Root node can not have attributes");
  EXPECT_NO_THROW(Root().Nodes().GetNodeByIndex(0)->Attributes());
  document_.Config().AllowRootAttributes = true;
  EXPECT_NO_THROW(Root().Attributes());
}

// Every node shares the root's adapter and the document's config. Renaming an ancestor changes a
// descendant's Path() immediately. A new PathDelimiter is applied to stored paths by calling
// UpdatePath() on the root, and path lookups then split at the new delimiter as well.
TEST_F(Model, TreeSharesConfigAdapterAndPaths) {
  TXMLNode* c = Root().GetNodeByPath("a/b[2]/c", nsReturnNil, -1);
  EXPECT_EQ(c->Path(), "r/a/b");
  EXPECT_EQ(c->Level(), 3);
  EXPECT_EQ(c->Adapter(), Root().Adapter());
  EXPECT_EQ(c->Config(), &document_.Config());
  Root().GetNodeByPath("a", nsReturnNil, -1)->SetName("z");
  EXPECT_EQ(c->Path(), "r/z/b");
  document_.Config().PathDelimiter = '.';
  Root().UpdatePath();
  EXPECT_EQ(c->Path(), "r.z.b");
  EXPECT_EQ(Root().GetNodeByPath("z.b[2].c[1]", nsReturnNil, -1)->Value().AsString(), "c1");
}

// Add refuses a node that already has a parent, and the message names the node and its current
// parent, here r.
TEST_F(Model, AddRefusesANodeOfAnotherParent) {
  TXMLNode* item = Root().GetNodeByPath("item", nsReturnNil, -1);
  TXMLNode& a = *Root().GetNodeByPath("a", nsReturnNil, -1);
  EXPECT_EQ(MessageOf<EXMLNodeIsAlreadyInStructure>([&] { a.Nodes().Add(item); }),
            "node \"item\" already in structure (parent \"r\")!");
}

// A list built with (nullptr, false) only gathers pointers into the tree. Masks ignore letter
// case, so "IT?M" finds both items. With 1 as the last argument, "*" yields exactly r's four
// direct children.
TEST_F(Model, NonOwningListsCollectByMask) {
  TXMLNodeList found(nullptr, false);
  Root().GetNodesByMask(&found, "IT?M", 2);
  EXPECT_EQ(found.Count(), 2);
  found.Clear();
  Root().GetNodesByMask(&found, "*", 1);
  EXPECT_EQ(found.Count(), 4);
  found.Clear();
  Root().GetNodesByMask(&found, "o*r", 1);
  ASSERT_EQ(found.Count(), 1);
  EXPECT_EQ(found.GetNodeByIndex(0)->Name(), "other");
  // A null target list is accepted and the call completes without throwing.
  Root().GetNodesByMask(nullptr, "*", 1);
}

// CreateCopy from a non-owning list makes new nodes with distinct addresses and the same values,
// and the new list owns them. Destroying it leaves the originals in the tree and in found
// untouched.
TEST_F(Model, ANonOwningListOwnsTheCopiesItMakes) {
  TXMLNodeList found(nullptr, false);
  Root().GetNodesByMask(&found, "item", 1);
  std::unique_ptr<TXMLNodeList> copies = TXMLNodeList::CreateCopy(nullptr, false, found);
  ASSERT_EQ(copies->Count(), 2);
  EXPECT_NE(copies->GetNodeByIndex(0), found.GetNodeByIndex(0));
  EXPECT_EQ(copies->GetNodeByIndex(1)->Value().AsString(), "1");
  copies.reset();
  EXPECT_EQ(Root().Nodes().CountOfName("item"), 2);
  EXPECT_EQ(found.GetNodeByIndex(0)->Value().AsString(), "0");
}

// '*' matches any run of characters, including an empty one, and repeated stars behave like one.
// '?' matches exactly one character. Letter case is ignored, as "*.XML" matching "plugin.xml"
// shows, and the whole string must be consumed. The last case pairs a long run of 'a' with a star
// pattern that can never match its ending 'b' and must fail.
TEST(MatchesMask, MatchesWildcards) {
  EXPECT_TRUE(MatchesMask("plugin.xml", "*.XML"));
  EXPECT_TRUE(MatchesMask("abc", "a**c"));
  EXPECT_TRUE(MatchesMask("", "*"));
  EXPECT_TRUE(MatchesMask("aXbXc", "a*b?c"));
  EXPECT_FALSE(MatchesMask("abc", "a?"));
  EXPECT_FALSE(MatchesMask("ab", "abc"));
  EXPECT_FALSE(MatchesMask(std::string(300, 'a') + "b", "*a*a*a*c"));
}

TEST_F(Model, ListsNamesWithTheirNodes) {
  // The stale entry is there to show that GetNames replaces the vector's contents rather than
  // appending to them.
  TNamedObjects<TXMLNode> names{{"stale", nullptr}};
  Root().Nodes().GetNames(names);
  // One name and node pair for each child, in child order, so index 1 is other.
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[1].first, "other");
  EXPECT_EQ(names[1].second, Root().Nodes().GetNodeByIndex(1));
}

// Both bounds are checked: Count(), which is 4 here, and -1 raise platform::EListError.
TEST_F(Model, IndexOutOfRangeIsAListError) {
  EXPECT_THROW(Root().Nodes().GetNodeByIndex(4), platform::EListError);
  EXPECT_THROW(Root().Nodes().GetNodeByIndex(-1), platform::EListError);
}

// Remove takes other out of index 1 and the later children move down, so a goes from index 3 to
// index 2. Delete and ClearNodes then empty the list.
TEST_F(Model, DeleteAndRemoveDestroyChildren) {
  TXMLNode* other = Root().GetNodeByPath("other", nsReturnNil, -1);
  EXPECT_EQ(Root().Nodes().Remove(other), 1);
  EXPECT_EQ(Root().Nodes().Count(), 3);
  EXPECT_EQ(Root().Nodes().IndexOfName("a", -1), 2);
  Root().Nodes().Delete(2);
  Root().ClearNodes();
  EXPECT_FALSE(Root().HasNodes());
}

// AddNew reports failure by returning false instead of raising. With CheckNodeNames on, a name
// beginning with "xml" is refused and the count stays at 1.
TEST_F(Model, AddNewSwallowsErrors) {
  TXMLNode& other = *Root().GetNodeByPath("other", nsReturnNil, -1);
  EXPECT_TRUE(other.Nodes().AddNew("n", "v"));
  EXPECT_EQ(other.GetNodeByPath("n", nsRaise, -1)->Value().AsString(), "v");
  document_.Config().CheckNodeNames = true;
  EXPECT_FALSE(other.Nodes().AddNew("xmlname", "v"));
  EXPECT_EQ(other.Nodes().Count(), 1);
}

// CreateCopy copies the subtree with its value, attributes and comments, and the copied children
// point to the copy as their parent. The copy is made with a null parent, which is why
// AllowRootAttributes is switched on around reading its attributes. Clearing the original's
// children afterwards leaves the copy's children intact, and copying the root itself raises
// EXMLInvalidOperation.
TEST_F(Model, CopiesAreDeep) {
  TXMLNode& b2 = *Root().GetNodeByPath("a/b[2]", nsReturnNil, -1);
  b2.Attributes().Add("k", "v \"q\"");
  // Add returns the index of the new comment, which is 0 for the first one.
  ASSERT_EQ(b2.Comments().Add("note"), 0);
  std::unique_ptr<TXMLNode> copy = TXMLNode::CreateCopy(nullptr, b2);
  EXPECT_EQ(copy->Name(), "b");
  EXPECT_EQ(copy->Value().AsString(), "b2");
  EXPECT_EQ(copy->Nodes().Count(), 2);
  EXPECT_EQ(copy->Nodes().GetNodeByIndex(1)->Value().AsString(), "c1");
  EXPECT_EQ(copy->Nodes().GetNodeByIndex(1)->Parent(), copy.get());
  EXPECT_EQ(copy->Comments().GetComment(0).at(0), "note");
  document_.Config().AllowRootAttributes = true;
  EXPECT_EQ(copy->Attributes().GetAttributeByName("k")->Value().AsString(), "v \"q\"");
  document_.Config().AllowRootAttributes = false;
  b2.ClearNodes();
  EXPECT_EQ(copy->Nodes().GetNodeByIndex(0)->Value().AsString(), "c0");
  EXPECT_THROW(TXMLNode::CreateCopy(nullptr, Root()), EXMLInvalidOperation);
}

// With 0 as the second argument, SetAttributes copies the list's contents, so other gains k while
// item keeps its own list. With 1 the list object itself moves: a's Attributes() becomes that same
// object, its Node() becomes a, and item is left with a new empty list. SetNode moves the list
// back and leaves a empty.
TEST_F(Model, HandsAttributeListsOver) {
  TXMLNode& item = *Root().GetNodeByPath("item", nsReturnNil, -1);
  TXMLNode& other = *Root().GetNodeByPath("other", nsReturnNil, -1);
  item.Attributes().Add("k", "1");
  other.SetAttributes(&item.Attributes(), 0);
  EXPECT_EQ(other.Attributes().GetAttributeByName("k")->Value().AsString(), "1");
  TXMLAttributeList* list = &item.Attributes();
  list->Add("j", "2");
  TXMLNode& a = *Root().GetNodeByPath("a", nsReturnNil, -1);
  a.SetAttributes(list, 1);
  EXPECT_EQ(&a.Attributes(), list);
  EXPECT_EQ(list->Node(), &a);
  EXPECT_EQ(item.Attributes().Count(), 0);
  list->SetNode(&item);
  EXPECT_EQ(&item.Attributes(), list);
  EXPECT_EQ(a.Attributes().Count(), 0);
}

TEST(Attributes, NamesAreUniqueAndNotEmpty) {
  TXMLLib document;
  ASSERT_TRUE(LoadText(document, "<r>\n\n<c a=\"1\"/></r>"));
  TXMLAttributeList& list = document.RootNode()->Nodes().GetNodeByIndex(0)->Attributes();
  // Loading left the line counter past the first line, so it is reset here to make the messages
  // below report "Line: 1".
  ResetXMLReaderLine();
  // Add returns false for a name already in the list and true for a new name.
  EXPECT_FALSE(list.Add("a", "2"));
  EXPECT_TRUE(list.Add("b", "2"));
  EXPECT_EQ(MessageOf<EXMLNodeAttrNameExists>([&] { list.GetAttributeByIndex(1)->SetName("a"); }),
            "TXMLAttribute.SetName(): Attribute with the name (\"a\") already exist! (Line: 1)");
  // Renaming an attribute to its own current name also counts as a clash.
  EXPECT_THROW(list.GetAttributeByIndex(1)->SetName("b"), EXMLNodeAttrNameExists);
  // AddNew appends an unnamed attribute. The failed SetName("") leaves it in the list, which is
  // why the count is 3 and Validate reports the empty name as attribute number 2, counting from
  // zero.
  EXPECT_EQ(MessageOf<EXMLNodeAttrNameInvalid>([&] { list.AddNew()->SetName(""); }),
            "TXMLAttribute.SetName(): Attribute name can not be empty! (Line: 1)");
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(MessageOf<platform::EListError>([&] { list.GetAttributeByIndex(3); }),
            "TXMLAttributesList.GetAttributeByIndex(): Index out of range");
  EXPECT_EQ(MessageOf<EXMLNodeAttrNameInvalid>([&] { list.Validate(); }),
            "Attribute name can not be empty! (node c, attribute number 2)");
  list.Delete(2);
  TNamedObjects<TXMLAttribute> pairs;
  // Each pair's text has the form "name=value", so b with value 2 gives "b=2".
  list.GetNameValuePairs(pairs);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1].first, "b=2");
  list.DeleteByName("a");
  EXPECT_FALSE(list.AttributeExists("a"));
}

// Name lookup is case-sensitive until IgnoreAttributeNameCase is set. With AutoCreateAttributes
// on, a lookup that misses adds a new attribute with that name and returns it instead of nullptr.
TEST(Attributes, LookupsFollowTheSettings) {
  TXMLLib document;
  ASSERT_TRUE(LoadText(document, "<r><c Key=\"1\"/></r>"));
  TXMLAttributeList& list = document.RootNode()->Nodes().GetNodeByIndex(0)->Attributes();
  EXPECT_EQ(list.GetAttributeByName("key"), nullptr);
  document.Config().IgnoreAttributeNameCase = true;
  EXPECT_EQ(list.GetAttributeByName("key")->Value().AsString(), "1");
  document.Config().AutoCreateAttributes = true;
  TXMLAttribute* created = list.GetAttributeByName("new");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->Name(), "new");
  EXPECT_TRUE(list.Contains(created));
}

// The text is split at the first '=' or blank. Everything after that point is kept as the value
// exactly as written, quotes and entity included, and text with neither character becomes a name
// with an empty value.
TEST(Attributes, SetTextSplitsAtTheFirstBlankOrEquals) {
  TXMLAttributeList list;
  TXMLAttribute attribute(&list, "name=\"raw &lt;\" rest");
  EXPECT_EQ(attribute.Name(), "name");
  EXPECT_EQ(attribute.Value().AsString(), "\"raw &lt;\" rest");
  TXMLAttribute bare(&list, "alone");
  EXPECT_EQ(bare.Name(), "alone");
  EXPECT_TRUE(bare.Value().IsEmpty());
}

struct CommentCase {
  const char* name;
  const char* text;
  // Expected return of Add: the new comment's index, or -1 when nothing is added.
  int32_t result;         // -1 also for raising cases
  const char* exception;  // message, or nullptr
};

class CommentAdd : public testing::TestWithParam<CommentCase> {};

// In a raising case the list must stay empty, so a rejected comment is never left half-added.
TEST_P(CommentAdd, FollowsTheCommentRules) {
  TXMLCommentList comments;
  if (GetParam().exception != nullptr) {
    EXPECT_EQ(MessageOf<EXMLInvalidComment>([&] { comments.Add(GetParam().text); }), GetParam().exception);
    EXPECT_EQ(comments.Count(), 0);
  } else {
    EXPECT_EQ(comments.Add(GetParam().text), GetParam().result);
  }
}

// Empty text is not added and returns -1, but text of blanks only is added. "--" anywhere raises.
// A trailing '-' raises even when blanks follow it, as in "a -  ", and a leading '-' is allowed.
INSTANTIATE_TEST_SUITE_P(
    Rules, CommentAdd,
    testing::Values(CommentCase{"EmptyIsNotAdded", "", -1, nullptr}, CommentCase{"PlainText", "fine", 0, nullptr},
                    CommentCase{"BlanksOnly", "   ", 0, nullptr},
                    CommentCase{"DoubleHyphenRaises", "a--b", -1, "Comment illegal due containing \"--\"!"},
                    CommentCase{"TrailingHyphenRaises", "a -  ", -1,
                                "Comment illegal due ending with \"-\" character!"},
                    CommentCase{"LeadingHyphenIsFine", "-a", 0, nullptr}),
    qbcd_test::CaseName());

// CRLF, CR and LF each end a line, and a final break adds no empty line, giving four lines.
// CreateCopy keeps the same split.
TEST(Comments, SplitIntoLines) {
  TXMLCommentList comments;
  comments.Add("one\r\ntwo\rthree\nfour\n");
  EXPECT_EQ(comments.GetComment(0), (std::vector<std::string>{"one", "two", "three", "four"}));
  std::unique_ptr<TXMLCommentList> copy = TXMLCommentList::CreateCopy(comments);
  EXPECT_EQ(copy->GetComment(0).size(), 4u);
}

struct LineBreakCase {
  const char* name;
  const char* text;
  bool breaks;
};

class ValueLineBreaks : public testing::TestWithParam<LineBreakCase> {};

// Only a tab or a two-character pair, CR LF or LF CR, counts as a line break, so a lone CR or LF
// does not. For a value built from text alone, IsCData gives the same answer as HasLineBreaks.
TEST_P(ValueLineBreaks, CountTabsAndPairsOnly) {
  TXMLValue value(GetParam().text);
  EXPECT_EQ(value.HasLineBreaks(), GetParam().breaks);
  EXPECT_EQ(value.IsCData(), GetParam().breaks);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ValueLineBreaks,
                         testing::Values(LineBreakCase{"LoneLineFeed", "a\nb", false},
                                         LineBreakCase{"LoneCarriageReturn", "a\rb", false},
                                         LineBreakCase{"CrLf", "a\r\nb", true}, LineBreakCase{"LfCr", "a\n\rb", true},
                                         LineBreakCase{"Tab", "a\tb", true}, LineBreakCase{"NoBreak", "ab", false}),
                         qbcd_test::CaseName());

// AsIntegerDef returns the default for text that is not a number and for a number outside the
// int32 range, such as 99999999999.
TEST(Value, ReadsIntegers) {
  EXPECT_EQ(TXMLValue("42").AsIntegerDef(7), 42);
  EXPECT_EQ(TXMLValue("-3").AsIntegerDef(7), -3);
  EXPECT_EQ(TXMLValue("x").AsIntegerDef(7), 7);
  EXPECT_EQ(TXMLValue("99999999999").AsIntegerDef(7), 7);
  TXMLValue copy;
  // Assign copies the CData flag along with the text.
  copy.Assign(TXMLValue("v", true));
  EXPECT_TRUE(copy.CData());
  EXPECT_EQ(copy.AsString(), "v");
}

struct NameRuleCase {
  const char* name;
  const char* candidate;
  bool valid;
};

class NameRule : public testing::TestWithParam<NameRuleCase> {};

// Node name checks are off by default, so every candidate passes until CheckNodeNames is set.
TEST_P(NameRule, AppliesWhenChecked) {
  TXMLLib document;
  ASSERT_TRUE(LoadText(document, "<r/>"));
  TXMLNode& root = *document.RootNode();
  EXPECT_TRUE(root.IsValidName(GetParam().candidate));
  document.Config().CheckNodeNames = true;
  EXPECT_EQ(root.IsValidName(GetParam().candidate), GetParam().valid);
}

// A name must start with a letter, an underscore or a colon, and a digit may not follow a leading
// colon. Later characters may also be digits, '-' or ':'. Dots, blanks, an empty name and the
// NonAsciiLetter case are refused. A name beginning with "xml" in any letter case is refused,
// while the two-letter "xm" passes.
INSTANTIATE_TEST_SUITE_P(
    Names, NameRule,
    testing::Values(NameRuleCase{"PlainName", "name", true},
                    NameRuleCase{"UnderscoreHyphenDigitAndColon", "_n-1:x", true},
                    NameRuleCase{"LeadingColon", ":a", true}, NameRuleCase{"DigitAfterLeadingColon", ":1", false},
                    NameRuleCase{"Empty", "", false}, NameRuleCase{"BlanksOnly", "  ", false},
                    NameRuleCase{"LeadingBlank", " name", false}, NameRuleCase{"XmlPrefixInAnyCase", "XmLfoo", false},
                    NameRuleCase{"ShortXmPrefix", "xm", true}, NameRuleCase{"LeadingDigit", "1abc", false},
                    NameRuleCase{"Dot", "a.b", false}, NameRuleCase{"NonAsciiLetter", "caf\xE9", false},
                    NameRuleCase{"LeadingHyphen", "-a", false}),
    qbcd_test::CaseName());

// Loading the three-line text leaves the line counter at 3, which the message reports. The refused
// SetName keeps the old name "r".
TEST(NodeName, InvalidNamesRaiseWithTheLine) {
  TXMLLib document;
  ASSERT_TRUE(LoadText(document, "<r>\n\n</r>"));
  document.Config().CheckNodeNames = true;
  EXPECT_EQ(MessageOf<EXMLNodeNameInvalid>([&] { document.RootNode()->SetName("1x"); }),
            "node name \"1x\" is invalid! (Line: 3)");
  EXPECT_EQ(document.RootNode()->Name(), "r");
}

// With RemoveEmpty set, Validate drops nodes that have no value, no children and no non-empty
// attribute, working bottom up. inner goes first, which leaves outer empty so it goes as well. e,
// whose only attribute value is empty, is removed, while k with a="1" stays.
TEST(Validate, RemovesEmptyNodesBottomUp) {
  TXMLLib document;
  ASSERT_TRUE(LoadText(document, "<r><keep>v</keep><outer><inner/></outer><e a=\"\"/><k a=\"1\"/></r>"));
  document.Config().RemoveEmpty = true;
  document.RootNode()->Validate();
  TNamedObjects<TXMLNode> names;
  document.RootNode()->Nodes().GetNames(names);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].first, "keep");
  EXPECT_EQ(names[1].first, "k");
}

// SetName(" ") succeeds because name checks are off, but Validate still refuses a name that is
// blank once trimmed.
TEST(Validate, RefusesEmptyNodeNames) {
  TXMLLib document;
  ASSERT_TRUE(LoadText(document, "<r><c/></r>"));
  TXMLNode* child = document.RootNode()->Nodes().GetNodeByIndex(0);
  child->SetName(" ");
  EXPECT_EQ(MessageOf<EXMLNodeNameInvalid>([&] { document.RootNode()->Validate(); }), "Node name can not be empty!");
}

// Create with a parent adds the child to that parent's list. A node built by hand gets an adapter
// whose encoding is UTF-8. SetConfig on the root reaches the child and makes the adapter use the
// config's AdapterOptions, and SetEncoding("") keeps UTF-8.
TEST(HandBuilt, NodesTakeTheirParentsSettings) {
  std::unique_ptr<TXMLNode> root = TXMLNode::Create();
  root->SetName("root");
  TXMLNode* child = TXMLNode::Create(*root);
  child->SetName("child");
  EXPECT_EQ(child->Parent(), root.get());
  EXPECT_EQ(child->Adapter(), root->Adapter());
  EXPECT_EQ(child->Path(), "root");
  EXPECT_EQ(child->Level(), 1);
  EXPECT_EQ(root->Adapter()->Encoding(), "UTF-8");
  TXMLLibConfig config;
  root->SetConfig(&config);
  EXPECT_EQ(child->Config(), &config);
  EXPECT_EQ(root->Adapter()->Options(), config.AdapterOptions.get());
  root->SetEncoding("");
  EXPECT_EQ(root->Adapter()->Encoding(), "UTF-8");
}

// Each test starts with the directory C:\plugins created through platform::Files(), so the tests
// only need to write their files into it.
class Files : public testing::Test {
 protected:
  void SetUp() override { platform::Files().ForceDirectories("C:\\plugins"); }
  qbcd_test::TempMachine machine_;
};

// The XML declaration and the CRLF before the root are skipped when the file is loaded.
TEST_F(Files, LoadFromFileReadsTheMappedFile) {
  machine_.WriteFile("C:\\plugins\\one.xml", "<?xml version=\"1.0\"?>\r\n<plugin><Name>One</Name></plugin>");
  TXMLLib document;
  ASSERT_TRUE(document.LoadFromFile("C:\\plugins\\one.xml"));
  EXPECT_EQ(document.RootNode()->GetNodeByPath("Name", nsReturnNil, -1)->Value().AsString(), "One");
}

// Loading a missing file returns false and keeps the tree from the previous load. Loading an empty
// file also returns false, but it drops the tree and leaves RootNode() null.
TEST_F(Files, AMissingFileKeepsTheTreeAnEmptyFileDropsIt) {
  machine_.WriteFile("C:\\plugins\\one.xml", "<plugin/>");
  machine_.WriteFile("C:\\plugins\\empty.xml", "");
  TXMLLib document;
  ASSERT_TRUE(document.LoadFromFile("C:\\plugins\\one.xml"));
  EXPECT_FALSE(document.LoadFromFile("C:\\plugins\\missing.xml"));
  ASSERT_NE(document.RootNode(), nullptr);
  EXPECT_FALSE(document.LoadFromFile("C:\\plugins\\empty.xml"));
  EXPECT_EQ(document.RootNode(), nullptr);
}

}  // namespace
