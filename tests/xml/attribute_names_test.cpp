// Attribute names in short lists and in long ones, which keep an index of their names: repeats are
// refused with the same message, look-ups answer the first match under the case setting, and the
// order stays as written, whatever was added, deleted, renamed or cleared before.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "creator/xml/xml_lib.h"
#include "tests/support/case_names.h"
#include "xml_test_support.h"

using namespace qbcd;
using qbcd_test::LoadText;
using qbcd_test::MessageOf;

namespace {

// Attributes "f0", "f1"... written before a case's own: none; a dozen and more, so that the case's
// own names take the list past the length from which it is indexed; and a hundred.
constexpr int kFillerCounts[] = {0, 14, 100};

// Filler names are f followed by a digit, such as f0 or f99; the cases' own names never take that
// form, so filtering leaves exactly them.
bool IsFiller(const std::string& name) {
  return name.size() > 1 && name[0] == 'f' && name[1] >= '0' && name[1] <= '9';
}

// With 2 fillers and own a="1" this gives <r><e f0="v" f1="v" a="1"/></r>, all on one line; the
// fillers always stand before the case's own names.
std::string ElementText(int fillers, const std::string& own) {
  std::string text = "<r><e";
  for (int i = 0; i < fillers; ++i) text += " f" + std::to_string(i) + "=\"v\"";
  return text + " " + own + "/></r>";
}

// Refusals while reading and after it are both expected with Line: 1; the element text is a single
// line and NameRefusals resets the reader's line before its step.
std::string TakenMessage(const std::string& name) {
  return "TXMLAttribute.SetName(): Attribute with the name (\"" + name + "\") already exist! (Line: 1)";
}

// The attribute of that name; the test fails on an exception when there is none.
TXMLAttribute& Named(TXMLAttributeList& list, const std::string& name) {
  return *list.GetAttributeByIndex(list.IndexOfName(name));
}

// A document whose element holds the fillers, then the case's own attributes.
class Element {
 public:
  // The case setting goes in before loading because repeated names are refused while reading,
  // under whatever setting is in force then.
  Element(int fillers, const std::string& own, bool ignoreCase) {
    document_.Config().IgnoreAttributeNameCase = ignoreCase;
    loaded_ = LoadText(document_, ElementText(fillers, own));
  }

  bool Loaded() const { return loaded_; }
  TXMLLibConfig& Config() { return document_.Config(); }
  // The root node is <r>; its first child <e> carries all the attributes.
  TXMLAttributeList& List() { return document_.RootNode()->Nodes().GetNodeByIndex(0)->Attributes(); }

  // The names in list order, fillers left out.
  std::vector<std::string> OwnNames() {
    TNamedObjects<TXMLAttribute> named;
    // GetNames gives name and attribute pairs; the comparison with the expected lists relies on
    // them coming in list order.
    List().GetNames(named);
    std::vector<std::string> names;
    for (const auto& [name, attribute] : named)
      if (!IsFiller(name)) names.push_back(name);
    return names;
  }

  // Where the first match of Name stands among the own names; -1 when there is none.
  int32_t OwnPositionOf(const std::string& name) {
    // IndexOfName answers under the case setting of the moment, which each lookup in the test sets
    // beforehand.
    const int32_t index = List().IndexOfName(name);
    if (index < 0) return -1;
    // Fillers are counted rather than subtracted as a fixed number because a change may remove
    // them: after Clear or SetText none is left. With 14 fillers and own b a c, a stands at index
    // 15 after 14 fillers, so its own position is 1.
    int32_t fillersBefore = 0;
    for (int32_t i = 0; i < index; ++i) fillersBefore += IsFiller(List().GetAttributeByIndex(i)->Name()) ? 1 : 0;
    return index - fillersBefore;
  }

 private:
  TXMLLib document_;
  bool loaded_ = false;
};

using Change = std::function<void(TXMLAttributeList&)>;

struct Lookup {
  std::string name;
  bool ignoreCase;
  int32_t position;  // among the own names; -1: none
};

struct ChangeCase {
  const char* name;
  const char* own;  // the element's own attributes as written
  Change change;
  std::vector<std::string> names;  // the own names afterwards, in order
  std::vector<Lookup> lookups;
};

class NameChanges : public testing::TestWithParam<ChangeCase> {};

TEST_P(NameChanges, KeepTheOrderAndTheFirstMatches) {
  // Each case runs on a short list and on indexed ones, with 0, 14 and 100 fillers, so both kinds
  // of list must give the same names and positions.
  for (const int fillers : kFillerCounts) {
    SCOPED_TRACE("fillers: " + std::to_string(fillers));
    // Loaded with case counting, so spellings that differ only in case both load; each lookup then
    // sets its own case setting on the loaded list.
    Element element(fillers, GetParam().own, false);
    ASSERT_TRUE(element.Loaded());
    // A null change checks the list just as loaded.
    if (GetParam().change) GetParam().change(element.List());
    EXPECT_EQ(element.OwnNames(), GetParam().names);
    for (const Lookup& lookup : GetParam().lookups) {
      element.Config().IgnoreAttributeNameCase = lookup.ignoreCase;
      EXPECT_EQ(element.OwnPositionOf(lookup.name), lookup.position)
          << "name \"" << lookup.name << "\", ignoring case: " << lookup.ignoreCase;
    }
  }
}

// Adds by name and value, as a new attribute named afterwards, and as a copy from another list;
// the expected order n, m, c shows each lands at the end.
void AddThreeWays(TXMLAttributeList& list) {
  EXPECT_TRUE(list.Add("n", "2"));
  list.AddNew()->SetName("m");
  TXMLAttributeList other;
  other.Add("c", "3");
  list.AddCopy(*other.GetAttributeByIndex(0));
}

// Both are added unnamed, then named in reverse; the order stays the order of adding, p before s,
// and no unnamed attribute is left for an empty-name lookup.
void NameTwoUnnamedInTurn(TXMLAttributeList& list) {
  TXMLAttribute* first = list.AddNew();
  TXMLAttribute* second = list.AddNew();
  second->SetName("s");
  first->SetName("p");
}

// The loose attribute is made with the list but never joins it; renaming it from z to y must
// neither take nor hold either name, so both adds succeed.
void RenameOneOutsideTheList(TXMLAttributeList& list) {
  TXMLAttribute loose(&list, "z=1");
  loose.SetName("y");
  EXPECT_TRUE(list.Add("z", "2"));
  EXPECT_TRUE(list.Add("y", "3"));
}

// Lookups switch the case setting after loading: in BothSpellingsStayWhileCaseCounts K found
// case-blind answers 0, the first match k, and in EarlierAttributeRenamedToAnotherSpelling q found
// case-blind answers 0, the renamed Q that stands first.
INSTANTIATE_TEST_SUITE_P(
    Attributes, NameChanges,
    testing::Values(ChangeCase{"LoadKeepsTheWrittenOrder",
                               R"(b="1" a="2" c="3")",
                               nullptr,
                               {"b", "a", "c"},
                               {{"a", false, 1}, {"c", false, 2}, {"B", false, -1}, {"B", true, 0}, {"d", false, -1}}},
                    ChangeCase{"BothSpellingsStayWhileCaseCounts",
                               R"(k="1" K="2")",
                               nullptr,
                               {"k", "K"},
                               {{"K", false, 1}, {"k", false, 0}, {"K", true, 0}, {"k", true, 0}}},
                    ChangeCase{"AddedNamesComeLastAndAreFound",
                               R"(a="1")",
                               AddThreeWays,
                               {"a", "n", "m", "c"},
                               {{"n", false, 1}, {"M", true, 2}, {"M", false, -1}, {"c", false, 3}}},
                    ChangeCase{"UnnamedAttributesTakeTheirNamesInTurn",
                               R"(a="1")",
                               NameTwoUnnamedInTurn,
                               {"a", "p", "s"},
                               {{"p", false, 1}, {"s", false, 2}, {"", false, -1}}},
                    ChangeCase{"LaterNamesMoveUpAfterADelete",
                               R"(a="1" b="2" c="3")",
                               [](TXMLAttributeList& list) { list.DeleteByName("b"); },
                               {"a", "c"},
                               {{"b", false, -1}, {"c", false, 1}, {"a", false, 0}}},
                    ChangeCase{"DeletedNameCanBeAddedAgain",
                               R"(a="1" b="2" c="3")",
                               [](TXMLAttributeList& list) {
                                 // Deleting by index and adding the same name again puts a at the
                                 // end, so b and c move up to 0 and 1.
                                 list.Delete(list.IndexOfName("a"));
                                 EXPECT_TRUE(list.Add("a", "4"));
                               },
                               {"b", "c", "a"},
                               {{"a", false, 2}, {"b", false, 0}, {"c", false, 1}}},
                    ChangeCase{"RenamedAttributeIsFoundUnderItsNewNameOnly",
                               R"(a="1" b="2")",
                               [](TXMLAttributeList& list) { Named(list, "a").SetName("z"); },
                               {"z", "b"},
                               {{"a", false, -1}, {"z", false, 0}, {"Z", true, 0}, {"b", false, 1}}},
                    ChangeCase{"FormerNameIsFreeAfterARename",
                               R"(a="1" b="2")",
                               [](TXMLAttributeList& list) {
                                 // The rename releases a, so adding it again succeeds and puts it
                                 // last.
                                 Named(list, "a").SetName("z");
                                 EXPECT_TRUE(list.Add("a", "3"));
                               },
                               {"z", "b", "a"},
                               {{"a", false, 2}, {"z", false, 0}}},
                    ChangeCase{"LaterAttributeRenamedToAnotherSpelling",
                               R"(q="1" x="2")",
                               [](TXMLAttributeList& list) { Named(list, "x").SetName("Q"); },
                               {"q", "Q"},
                               {{"q", true, 0}, {"Q", true, 0}, {"Q", false, 1}, {"x", false, -1}}},
                    ChangeCase{"EarlierAttributeRenamedToAnotherSpelling",
                               R"(x="1" q="2")",
                               [](TXMLAttributeList& list) { Named(list, "x").SetName("Q"); },
                               {"Q", "q"},
                               {{"q", true, 0}, {"q", false, 1}, {"Q", false, 0}}},
                    ChangeCase{"ClearedListTakesNewNames",
                               R"(a="1" b="2")",
                               [](TXMLAttributeList& list) {
                                 // Clear empties the list, fillers included, and its names are
                                 // free again for Add.
                                 list.Clear();
                                 EXPECT_TRUE(list.Add("b", "3"));
                               },
                               {"b"},
                               {{"a", false, -1}, {"b", false, 0}}},
                    ChangeCase{"TextReplacesTheWholeList",
                               R"(a="1")",
                               [](TXMLAttributeList& list) { list.SetText(R"(y="1" x="2")", nullptr); },
                               {"y", "x"},
                               {{"a", false, -1}, {"x", false, 1}}},
                    ChangeCase{"AutoCreatedNameIsFound",
                               R"(a="1")",
                               [](TXMLAttributeList& list) {
                                 // With AutoCreateAttributes on, asking for a missing name creates
                                 // the attribute at the end, where later lookups find it.
                                 list.Config->AutoCreateAttributes = true;
                                 list.GetAttributeByName("new");
                               },
                               {"a", "new"},
                               {{"new", false, 1}, {"a", false, 0}}},
                    ChangeCase{"EmptyValuesRemovedByValidate",
                               R"(a="" b="1" c="")",
                               [](TXMLAttributeList& list) {
                                 // With RemoveEmpty on, Validate drops the attributes with empty
                                 // values; the fillers hold v, not an empty value.
                                 list.Config->RemoveEmpty = true;
                                 list.Validate();
                               },
                               {"b"},
                               {{"a", false, -1}, {"b", false, 0}, {"c", false, -1}}},
                    ChangeCase{"RenamingAnAttributeOutsideTheListChangesNothing",
                               R"(a="1")",
                               RenameOneOutsideTheList,
                               {"a", "z", "y"},
                               {{"z", false, 1}, {"y", false, 2}}}),
    qbcd_test::CaseName());

// A step that must be refused for a name the list holds, with the names the list has afterwards.
struct RefusalCase {
  const char* name;
  bool ignoreCase;
  Change refused;
  const char* taken;  // the name in the message
  std::vector<std::string> names;
};

class NameRefusals : public testing::TestWithParam<RefusalCase> {};

// Every refusal starts from a, b, c; the expected names show that steps before the refused one
// stay done, such as the added n or the rename to z, while the refused step changes nothing.
TEST_P(NameRefusals, NameTheTakenNameAndChangeNothing) {
  for (const int fillers : kFillerCounts) {
    SCOPED_TRACE("fillers: " + std::to_string(fillers));
    Element element(fillers, R"(a="1" b="2" c="3")", GetParam().ignoreCase);
    ASSERT_TRUE(element.Loaded());
    // Reset after loading so the line in the message comes from a reset reader, not from where the
    // load ended.
    ResetXMLReaderLine();
    // The message must name the refused name in the spelling the step asked for.
    EXPECT_EQ(MessageOf<EXMLNodeAttrNameExists>([&] { GetParam().refused(element.List()); }),
              TakenMessage(GetParam().taken));
    EXPECT_EQ(element.OwnNames(), GetParam().names);
  }
}

INSTANTIATE_TEST_SUITE_P(Attributes, NameRefusals,
                         testing::Values(RefusalCase{"OwnName",
                                                     false,
                                                     [](TXMLAttributeList& list) { Named(list, "a").SetName("a"); },
                                                     "a",
                                                     {"a", "b", "c"}},
                                         RefusalCase{"AddedName",
                                                     false,
                                                     [](TXMLAttributeList& list) {
                                                       // Add's result goes unchecked here; only the rename
                                                       // of b to the added n must be refused.
                                                       list.Add("n", "4");
                                                       Named(list, "b").SetName("n");
                                                     },
                                                     "n",
                                                     {"a", "b", "c", "n"}},
                                         RefusalCase{"NameTakenByARename",
                                                     false,
                                                     [](TXMLAttributeList& list) {
                                                       Named(list, "a").SetName("z");
                                                       // z is taken only by the earlier rename, so b may
                                                       // not take it.
                                                       Named(list, "b").SetName("z");
                                                     },
                                                     "z",
                                                     {"z", "b", "c"}},
                                         RefusalCase{"NameAddedAgainAfterADelete",
                                                     false,
                                                     [](TXMLAttributeList& list) {
                                                       list.DeleteByName("a");
                                                       list.Add("a", "4");
                                                       // The re-added a stands last, yet still blocks
                                                       // renaming b to it.
                                                       Named(list, "b").SetName("a");
                                                     },
                                                     "a",
                                                     {"b", "c", "a"}},
                                         RefusalCase{"NameThatMovedUpAfterADelete",
                                                     false,
                                                     [](TXMLAttributeList& list) {
                                                       list.DeleteByName("a");
                                                       // After a is deleted, b moves up to index 0;
                                                       // renaming c to b must still be refused though the
                                                       // positions have shifted.
                                                       Named(list, "c").SetName("b");
                                                     },
                                                     "b",
                                                     {"b", "c"}},
                                         RefusalCase{"OtherSpellingWhenIgnoringCase",
                                                     true,
                                                     [](TXMLAttributeList& list) { Named(list, "b").SetName("A"); },
                                                     "A",
                                                     {"a", "b", "c"}},
                                         RefusalCase{"AutoCreatedName",
                                                     false,
                                                     [](TXMLAttributeList& list) {
                                                       list.Config->AutoCreateAttributes = true;
                                                       list.GetAttributeByName("new");
                                                       // An auto-created attribute's name counts as taken
                                                       // like any other.
                                                       Named(list, "c").SetName("new");
                                                     },
                                                     "new",
                                                     {"a", "b", "c", "new"}},
                                         RefusalCase{"CopyOfAnAttributeOfTheList",
                                                     false,
                                                     [](TXMLAttributeList& list) { list.AddCopy(Named(list, "b")); },
                                                     "b",
                                                     {"a", "b", "c"}},
                                         RefusalCase{"AttributeOutsideTheList",
                                                     false,
                                                     [](TXMLAttributeList& list) {
                                                       // An attribute made with only the list pointer is
                                                       // checked against the list when named: c is refused
                                                       // though this attribute never joins the list.
                                                       TXMLAttribute loose(&list);
                                                       loose.SetName("c");
                                                     },
                                                     "c",
                                                     {"a", "b", "c"}}),
                         qbcd_test::CaseName());

// An element whose start tag repeats a name.
struct RepeatCase {
  const char* name;
  const char* own;
  bool ignoreCase;
  const char* taken;
};

class RepeatedNames : public testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatedNames, AreRefusedWhenRead) {
  for (const int fillers : kFillerCounts) {
    SCOPED_TRACE("fillers: " + std::to_string(fillers));
    TXMLLib document;
    document.Config().IgnoreAttributeNameCase = GetParam().ignoreCase;
    // Repeats are refused while reading, and the message names the later occurrence's spelling, A
    // rather than a when case is ignored.
    EXPECT_EQ(MessageOf<EXMLNodeAttrNameExists>([&] { LoadText(document, ElementText(fillers, GetParam().own)); }),
              TakenMessage(GetParam().taken));
  }
}

// NextToEachOther puts the repeat right after its first occurrence; SameSpelling has another name
// between them.
INSTANTIATE_TEST_SUITE_P(Attributes, RepeatedNames,
                         testing::Values(RepeatCase{"SameSpelling", R"(a="1" b="2" a="3")", false, "a"},
                                         RepeatCase{"NextToEachOther", R"(b="1" a="2" a="3")", false, "a"},
                                         RepeatCase{"OtherSpellingWhenIgnoringCase", R"(a="1" b="2" A="3")", true,
                                                    "A"}),
                         qbcd_test::CaseName());

}  // namespace
