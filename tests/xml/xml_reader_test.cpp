/*
 * Exercises how TXMLLib turns text into a tree: elements, values, attributes, comments, encoding
 * declarations, illegal bytes, truncated input and nesting depth, plus loading from streams and
 * two static helpers. The Reader fixture loads through LoadText into a single document_, so each
 * load replaces the earlier tree. Rejection checks that a failing load raises the expected
 * exception and also leaves no root. Some tests change document_.Config() before loading to show
 * how each setting alters the parse.
 */
#include <gtest/gtest.h>

#include "creator/xml/xml_lib.h"
#include "tests/support/case_names.h"
#include "xml_test_support.h"

using namespace qbcd;
using qbcd_test::LoadText;
using qbcd_test::MessageOf;

namespace {

class Reader : public testing::Test {
 protected:
  // Throwing here, instead of dereferencing a null root, turns a failed load into a test error
  // rather than a crash, and the EXPECT_TRUE message shows which text failed.
  TXMLNode& Load(const std::string& text) {
    EXPECT_TRUE(LoadText(document_, text)) << text;
    if (document_.RootNode() == nullptr) throw std::runtime_error("no root");
    return *document_.RootNode();
  }
  // GetNodeByIndex raises on an index out of range, so a missing child fails the test instead of
  // crashing it.
  TXMLNode& Child(TXMLNode& node, int32_t index) { return *node.Nodes().GetNodeByIndex(index); }
  // The message of the exception E that loading Text raises; the document must be left empty.
  template <typename E>
  std::string Rejection(const std::string& text) {
    std::string message = MessageOf<E>([&] { LoadText(document_, text); });
    EXPECT_EQ(document_.RootNode(), nullptr);
    return message;
  }

  TXMLLib document_;
};

// The CRLFs and indentation between elements produce neither values nor nodes, and attributes keep
// their source order.
TEST_F(Reader, ReadsElementsValuesAndAttributes) {
  TXMLNode& root = Load("<plugin>\r\n  <Name>Tool</Name>\r\n  <File path=\"a.exe\" kind=\"main\"/>\r\n</plugin>");
  EXPECT_EQ(root.Name(), "plugin");
  ASSERT_EQ(root.Nodes().Count(), 2);
  EXPECT_EQ(Child(root, 0).Value().AsString(), "Tool");
  TXMLAttributeList& attributes = Child(root, 1).Attributes();
  ASSERT_EQ(attributes.Count(), 2);
  EXPECT_EQ(attributes.GetAttributeByName("path")->Value().AsString(), "a.exe");
  EXPECT_EQ(attributes.GetAttributeByIndex(1)->Name(), "kind");
}

// When there is no element, a load returns false and leaves no root, even if the text holds a
// declaration or a comment.
TEST_F(Reader, NoElementGivesNoTree) {
  for (const char* text : {"", "   \r\n", "just text", "<!-- only a comment -->", "<?xml version=\"1.0\"?>"}) {
    TXMLLib document;
    EXPECT_FALSE(LoadText(document, text)) << text;
    EXPECT_EQ(document.RootNode(), nullptr);
  }
}

TEST_F(Reader, AByteOrderMarkIsSkipped) {
  EXPECT_EQ(Load("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>x</a>").Value().AsString(), "x");
}

// With default settings, forty high bytes before the root make the load raise "invalid file!",
// while nine bytes and no element only return false. MaxInvalidChars set to -1 turns the check
// off. With 0, plain text before the root is still accepted, but a single stray high byte raises.
TEST_F(Reader, BinaryDataIsAnInvalidFile) {
  std::string binary;
  for (int i = 0; i < 40; ++i) binary += static_cast<char>(0x80 + i);
  EXPECT_EQ(Rejection<EXMLInvalidFile>(binary + "<a/>"), "invalid file!");
  EXPECT_FALSE(LoadText(document_, std::string(9, '\xFF')));
  document_.Config().MaxInvalidChars = -1;
  EXPECT_TRUE(LoadText(document_, binary + "<a/>"));
  document_.Config().MaxInvalidChars = 0;
  EXPECT_TRUE(LoadText(document_, "plain <a/>"));
  EXPECT_THROW(LoadText(document_, "\xC3<a/>"), EXMLInvalidFile);
}

// Text that follows a child is dropped, so only "x" becomes the value. Well-formed UTF-8 text in
// that position is tolerated, but ten copies of one high byte count as invalid characters and
// reject the whole file.
TEST_F(Reader, TextAfterAChildIsLostOrCountedAsInvalid) {
  TXMLNode& root = Load("<a>x<b/>y</a>");
  EXPECT_EQ(root.Value().AsString(), "x");
  ASSERT_EQ(root.Nodes().Count(), 1);
  EXPECT_EQ(Child(root, 0).Name(), "b");
  EXPECT_EQ(Load("<a><b/>caf\xC3\xA9 caf\xC3\xA9</a>").Nodes().Count(), 1);
  EXPECT_EQ(Rejection<EXMLInvalidFile>("<a><b/>" + std::string(10, '\xE9') + "</a>"), "invalid file!");
}

struct ValueCase {
  const char* name;
  const char* text;
  const char* value;
  bool cdata;
};

class ReadValues : public Reader, public testing::WithParamInterface<ValueCase> {};

TEST_P(ReadValues, AreTrimmedAndDecoded) {
  TXMLNode& root = Load(GetParam().text);
  EXPECT_EQ(root.Value().AsString(), GetParam().value);
  EXPECT_EQ(root.Value().CData(), GetParam().cdata);
}

// Values are trimmed, and "&amp;amp;" is decoded only once, to "&amp;". CDATA markers are matched
// without letter case, and entities inside CDATA are still decoded. A blank CDATA gives an empty
// value without the CData flag, and an unclosed CDATA gives an empty value. A line break inside
// the text is kept as it is.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadValues,
    testing::Values(ValueCase{"BlankTextIsEmpty", "<a> \r\n\t </a>", "", false},
                    ValueCase{"OuterBlanksAreTrimmed", "<a>  x y \r\n</a>", "x y", false},
                    ValueCase{"EntitiesAreDecodedOnce", "<a>1 &lt; 2 &amp;amp;</a>", "1 < 2 &amp;", false},
                    ValueCase{"CdataIsTrimmedAndDecoded", "<a><![CDATA[ &lt;b> ]]></a>", "<b>", true},
                    ValueCase{"CdataMarkersIgnoreLetterCase", "<a><![cdata[x]]&GT;y]]></a>", "x]]>y", true},
                    ValueCase{"BlankCdataIsPlainEmpty", "<a><![CDATA[  ]]></a>", "", false},
                    ValueCase{"Utf8BecomesLatin1", "<a>caf\xC3\xA9</a>", "caf\xE9", false},
                    ValueCase{"UnmappableCharBecomesBlank", "<a>\xE2\x82\xAC</a>", " ", false},
                    ValueCase{"InnerLineBreakIsKept", "<a>a\r\nb</a>", "a\r\nb", false},
                    ValueCase{"TruncatedUtf8AtTheEnd", "<a>x\xC3", "x\xC0", false},
                    ValueCase{"UnclosedCdataIsEmpty", "<a><![CDATA[open", "", false},
                    ValueCase{"GreaterThanInText", "<a>b > c</a>", "b > c", false}),
    qbcd_test::CaseName());

// By default only the double quote opens a value. On a, y='2' stops attribute parsing, so z is
// lost as well. Blanks around '=' are allowed and values are trimmed and decoded, giving "v &". On
// c, the bare word flag stops parsing there and leaves only x.
TEST_F(Reader, AttributesFollowTheQuotingRules) {
  TXMLNode& root = Load("<r><a x=\"1\" y='2' z=\"3\"/><b x = \"1\"  w=\" v &amp; \"/><c x=\"1\" flag y=\"2\"/></r>");
  TXMLAttributeList& a = Child(root, 0).Attributes();
  ASSERT_EQ(a.Count(), 1);
  EXPECT_EQ(a.GetAttributeByIndex(0)->Name(), "x");
  TXMLAttributeList& b = Child(root, 1).Attributes();
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(b.GetAttributeByName("x")->Value().AsString(), "1");
  EXPECT_EQ(b.GetAttributeByName("w")->Value().AsString(), "v &");
  EXPECT_EQ(Child(root, 2).Attributes().Count(), 1);
}

TEST_F(Reader, OtherQuoteCharactersCanBeAllowed) {
  // QuoteChars is a set of characters; adding the single quote makes all three attributes of a
  // readable.
  document_.Config().QuoteChars.set('\'');
  EXPECT_EQ(Child(Load("<r><a x=\"1\" y='2' z=\"3\"/></r>"), 0).Attributes().Count(), 3);
}

// A '>' ends the start tag even inside quotes. The rest of the tag, from 2 through y="3">, becomes
// part of the text value, and no attribute is kept.
TEST_F(Reader, AGreaterThanInAnAttributeEndsTheTag) {
  TXMLNode& a = Child(Load("<r><a x=\"1>2\" y=\"3\">text</a></r>"), 0);
  EXPECT_EQ(a.Attributes().Count(), 0);
  EXPECT_EQ(a.Value().AsString(), "2\" y=\"3\">text");
  EXPECT_EQ(a.Nodes().Count(), 0);
}

// The root's attributes are parsed during the load; AllowRootAttributes only controls whether they
// can be reached.
TEST_F(Reader, RootAttributesAreReadButHidden) {
  TXMLNode& root = Load("<r version=\"2\"><c/></r>");
  EXPECT_THROW(root.Attributes(), EXMLInvalidOperation);
  document_.Config().AllowRootAttributes = true;
  EXPECT_EQ(root.Attributes().GetAttributeByName("version")->Value().AsString(), "2");
}

TEST_F(Reader, RepeatedAttributesRaiseWithTheLineOfTheTagEnd) {
  EXPECT_EQ(Rejection<EXMLNodeAttrNameExists>("<r>\n<a x=\"1\"\n x=\"2\"\n/>\n</r>"),
            "TXMLAttribute.SetName(): Attribute with the name (\"x\") already exist! (Line: 4)");
  EXPECT_EQ(Rejection<EXMLNodeAttrNameInvalid>("<r\n a=\"1\" =\"2\"/>"),
            "TXMLAttribute.SetName(): Attribute name can not be empty! (Line: 2)");
}

// An end tag with a blank before '>' does not match, so "</b >" is read as a child node named
// "/b". A mismatched "</c>" likewise becomes a child named "/c". Such a name fails the check once
// CheckNodeNames is on, and the whole load is rejected.
TEST_F(Reader, EndTagsMustMatchExactly) {
  TXMLNode& b = Child(Load("<a><b>v</b ></a>"), 0);
  ASSERT_GE(b.Nodes().Count(), 1);
  EXPECT_EQ(Child(b, 0).Name(), "/b");
  TXMLNode& other = Load("<a><b></c></b></a>");
  EXPECT_EQ(Child(Child(other, 0), 0).Name(), "/c");
  document_.Config().CheckNodeNames = true;
  EXPECT_EQ(Rejection<EXMLNodeNameInvalid>("<a><b>v</b ></a>"), "node name \"/b\" is invalid!");
}

// With IgnoreNodeNameCase set, </b> closes <B> and </A> closes <a>, so c is a sibling of B and the
// root has two children.
TEST_F(Reader, EndTagsFollowTheNameCaseSetting) {
  document_.Config().IgnoreNodeNameCase = true;
  TXMLNode& root = Load("<a><B>v</b><c/></A>");
  EXPECT_EQ(root.Nodes().Count(), 2);
}

struct EncodingCase {
  const char* name;
  const char* declaration;
  const char* value;  // of <a>caf C3 A9</a>
};

class DeclaredEncodings : public Reader, public testing::WithParamInterface<EncodingCase> {};

TEST_P(DeclaredEncodings, ChooseTheAdapter) {
  EXPECT_EQ(Load(std::string(GetParam().declaration) + "<a>caf\xC3\xA9</a>").Value().AsString(), GetParam().value);
}

// With no declaration, or a declaration without an encoding, UTF-8 is assumed and the text is
// converted. "xml" and "utf-8" are matched without letter case, and single quotes are accepted. An
// empty encoding keeps the bytes unconverted. A blank before '=' hides the ISO-8859-1 name, so the
// text is read as UTF-8; without the blank the same name raises.
INSTANTIATE_TEST_SUITE_P(
    Names, DeclaredEncodings,
    testing::Values(EncodingCase{"NoDeclarationMeansUtf8", "", "caf\xE9"},
                    EncodingCase{"DeclarationWithoutEncoding", "<?xml version=\"1.0\"?>", "caf\xE9"},
                    EncodingCase{"LowerCaseUtf8", "<?xml version=\"1.0\" encoding=\"utf-8\"?>", "caf\xE9"},
                    EncodingCase{"UpperCaseDeclarationWithSingleQuotes", "<?XML version='1.0' encoding= 'UTF-8' ?>",
                                 "caf\xE9"},
                    EncodingCase{"EmptyEncodingKeepsTheBytes", "<?xml version=\"1.0\" encoding=\"\"?>", "caf\xC3\xA9"},
                    EncodingCase{"BlankBeforeEqualsHidesTheEncoding",
                                 "<?xml version=\"1.0\" encoding =\"ISO-8859-1\"?>", "caf\xE9"}),
    qbcd_test::CaseName());

// The exception names the declared encoding, and no tree remains afterwards.
TEST_F(Reader, UnknownEncodingsRaise) {
  EXPECT_EQ(Rejection<ESAWrongEncodingException>("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>"),
            "Requested encoding type is unkown/unsupported (ISO-8859-1)!");
}

// Under UTF-8, a stray byte raises ESAIllegalCharacterException in text, in attribute values and
// in comments alike. With the adapter option IgnoreIllegalChars set, the byte is dropped and its
// neighbours are joined.
TEST_F(Reader, IllegalBytesRaiseUnlessIgnored) {
  EXPECT_EQ(Rejection<ESAIllegalCharacterException>("<a>x\x80y</a>"), "illegal character \"\x80\" found!");
  EXPECT_THROW(LoadText(document_, "<a v=\"\xFF\"/>"), ESAIllegalCharacterException);
  EXPECT_THROW(LoadText(document_, "<!-- \xBF --><a/>"), ESAIllegalCharacterException);
  document_.Config().AdapterOptions->IgnoreIllegalChars = true;
  EXPECT_EQ(Load("<a>x\x80y</a>").Value().AsString(), "xy");
}

// Comments before the root, on either side of the declaration, attach to the root in order, and a
// multi-line comment keeps its lines. Inside an element, a comment before a child attaches to that
// child. Comments after the last child or after the root's end are discarded.
TEST_F(Reader, CommentsBeforeAnElementBelongToIt) {
  TXMLNode& root = Load(
      "<!-- first -->\n<?xml version=\"1.0\"?><!--second\r\nline--><r><!-- child --><c/><!-- lost --></r><!--x-->");
  ASSERT_EQ(root.Comments().Count(), 2);
  EXPECT_EQ(root.Comments().GetComment(0), std::vector<std::string>{"first"});
  EXPECT_EQ(root.Comments().GetComment(1), (std::vector<std::string>{"second", "line"}));
  EXPECT_EQ(Child(root, 0).Comments().GetComment(0), std::vector<std::string>{"child"});
  EXPECT_EQ(Child(root, 0).Comments().Count(), 1);
}

// Comment rules are checked only for comments that get attached. A bad comment before the root or
// before a child rejects the load, while the same text after the last child or after the root is
// ignored.
TEST_F(Reader, BadCommentsFailOnlyWhereTheyAreCollected) {
  EXPECT_EQ(Rejection<EXMLInvalidComment>("<!-- a -- b --><r/>"), "Comment illegal due containing \"--\"!");
  EXPECT_EQ(Rejection<EXMLInvalidComment>("<r><!-- a ---><c/></r>"),
            "Comment illegal due ending with \"-\" character!");
  EXPECT_EQ(Load("<r><c/><!-- a -- b --></r>").Nodes().Count(), 1);
  EXPECT_EQ(Load("<r/><!-- a -- b -->").Name(), "r");
}

// DOCTYPE and processing instructions are skipped wherever they appear, and CDATA inside the root
// becomes the root's value.
TEST_F(Reader, OtherMarkupIsSkipped) {
  TXMLNode& root = Load("<!DOCTYPE r><?pi data?><r><![CDATA[x]]><?pi?><c/></r>");
  EXPECT_EQ(root.Value().AsString(), "x");
  EXPECT_EQ(root.Nodes().Count(), 1);
}

// An unclosed child gets an empty value, and an open comment inside the root adds no child. An
// unfinished attribute still yields node a, and "<a" yields a root with an empty name. A
// declaration or comment without any element returns false. Anything after the first root element
// is not read.
TEST_F(Reader, TruncatedTextsEndQuietly) {
  EXPECT_EQ(Child(Load("<a><b>"), 0).Value().AsString(), "");
  EXPECT_EQ(Load("<a><!-- open").Nodes().Count(), 0);
  EXPECT_EQ(Load("<a x=\"1").Name(), "a");
  EXPECT_EQ(Load("<a").Name(), "");
  EXPECT_FALSE(LoadText(document_, "<?xml version=\"1.0\" encoding=\"UTF-8\""));
  EXPECT_FALSE(LoadText(document_, "<!-- open"));
  EXPECT_EQ(Load("<a/><b>").Name(), "a");
}

// Five thousand nested levels exceed the depth limit and five hundred do not, so the limit lies
// somewhere between the two.
TEST_F(Reader, NestingDeeperThanTheLimitIsAnInvalidFile) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  EXPECT_EQ(Rejection<EXMLInvalidFile>(deep), "invalid file!");
  std::string fine;
  for (int i = 0; i < 500; ++i) fine += "<a>";
  EXPECT_TRUE(LoadText(document_, fine));
}

// XMLReaderLine is advanced by line breaks during a load, so the three breaks leave it above 1.
// ResetXMLReaderLine sets it back to 1, and a one-line load leaves it there.
TEST_F(Reader, EveryLoadStartsTheLineCounterAfresh) {
  Load("<a>\n\n\n<b/></a>");
  EXPECT_GT(XMLReaderLine(), 1);
  ResetXMLReaderLine();
  EXPECT_EQ(XMLReaderLine(), 1);
  Load("<a/>");
  EXPECT_EQ(XMLReaderLine(), 1);
}

// A load that raises drops the previous tree instead of keeping it.
TEST_F(Reader, AFailedLoadDropsThePreviousTree) {
  Load("<a/>");
  EXPECT_THROW(LoadText(document_, "<!-- -- --><a/>"), EXMLInvalidComment);
  EXPECT_EQ(document_.RootNode(), nullptr);
}

// LoadFromStream on a node reads a single root element with its leading comment and stops right
// after the end tag, leaving the four bytes of "tail" unread. A second load from that position
// finds no element and returns false.
TEST_F(Reader, StreamsReadTheSameGrammar) {
  const std::string text = "<!--c--><r a=\"1\"><x>v &lt;</x><y><![CDATA[z]]></y></r>tail";
  TMemoryStream stream;
  stream.Write(text.data(), static_cast<int64_t>(text.size()));
  stream.SetPosition(0);
  std::unique_ptr<TXMLNode> root = TXMLNode::Create();
  root->SetConfig(&document_.Config());
  ASSERT_TRUE(root->LoadFromStream(stream));
  EXPECT_EQ(stream.Position(), static_cast<int64_t>(text.size() - 4));
  EXPECT_EQ(root->Comments().Count(), 1);
  EXPECT_EQ(root->GetNodeByPath("x", nsRaise, -1)->Value().AsString(), "v <");
  EXPECT_TRUE(root->GetNodeByPath("y", nsRaise, -1)->Value().CData());
  EXPECT_FALSE(TXMLNode::Create()->LoadFromStream(stream));
}

// Loading from a stream builds the same tree as loading from a buffer, which the byte-for-byte
// comparison of the saved output checks. The two line breaks leave the line counter at 3. A later
// load from the remaining "tail" returns false and drops the root.
TEST_F(Reader, DocumentsLoadFromStreamsAsFromBuffers) {
  const std::string text = "<!--c--><r a=\"1\">\n<x>v &lt;</x><y><![CDATA[z]]></y>\n</r>tail";
  TXMLLib fromBuffer;
  fromBuffer.Config().AllowRootAttributes = true;
  ASSERT_TRUE(LoadText(fromBuffer, text));
  TMemoryStream stream;
  stream.Write(text.data(), static_cast<int64_t>(text.size()));
  stream.SetPosition(0);
  document_.Config().AllowRootAttributes = true;
  ResetXMLReaderLine();
  ASSERT_TRUE(document_.LoadFromStream(stream));
  EXPECT_EQ(stream.Position(), static_cast<int64_t>(text.size() - 4));
  EXPECT_EQ(XMLReaderLine(), 3);
  TMemoryStream written, expected;
  document_.RootNode()->SaveToStream(written);
  fromBuffer.RootNode()->SaveToStream(expected);
  EXPECT_EQ(written.DataString(), expected.DataString());
  EXPECT_FALSE(document_.LoadFromStream(stream));
  EXPECT_EQ(document_.RootNode(), nullptr);
}

struct CharCase {
  const char* name;
  const char* text;
  bool keepLineBreaks, returnBlank;
  char expected;
};

class SignificantChar : public testing::TestWithParam<CharCase> {};

// ReadBufferChar skips control characters and blanks. With returnBlank set, a run containing a
// blank returns ' ', even when that blank is a tab. With keepLineBreaks set, a line feed is
// returned as '\n'. Running off the end of the buffer gives 0.
TEST_P(SignificantChar, SkipsWhatDoesNotCount) {
  std::unique_ptr<TXMLNode> node = TXMLNode::Create();
  const std::string text = GetParam().text;
  const char* position = text.data();
  EXPECT_EQ(
      node->ReadBufferChar(position, text.data() + text.size(), GetParam().keepLineBreaks, GetParam().returnBlank),
      GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Flags, SignificantChar,
                         testing::Values(CharCase{"ControlsAndBlanksAreSkipped", "\x01\t x", false, false, 'x'},
                                         CharCase{"BlankIsReturnedWhenAsked", "\x01\tx", false, true, ' '},
                                         CharCase{"LineBreakIsKeptWhenAsked", "\x01\nx", true, false, '\n'},
                                         CharCase{"NothingLeftGivesNul", " \x01", true, false, 0},
                                         CharCase{"EmptyTextGivesNul", "", false, true, 0}),
                         qbcd_test::CaseName());

// A closed double-quoted pair takes precedence, so "'a' \"b\"" gives "b". When the double quote is
// never closed, a single-quoted pair is used instead. Text without quotes is returned whole.
TEST(ExtractQuoted, TakesTheFirstClosedPair) {
  EXPECT_EQ(TXMLNode::ExtractQuoted("\"UTF-8\"?>"), "UTF-8");
  EXPECT_EQ(TXMLNode::ExtractQuoted("'a' \"b\""), "b");
  EXPECT_EQ(TXMLNode::ExtractQuoted("\"a'b'"), "b");
  EXPECT_EQ(TXMLNode::ExtractQuoted("plain"), "plain");
}

}  // namespace
