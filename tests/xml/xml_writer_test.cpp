/*
 * Tests how TXMLLib writes a loaded tree back as text. The Writer fixture loads a string through
 * LoadText into its own document and saves any node to a memory stream, and each case compares the
 * exact output with a fixed string: CRLF line ends, indentation, the declaration, escaping, the
 * CDATA choice and Latin-1 to UTF-8 conversion. Settings are changed through document_.Config()
 * after loading and still take effect on the next save. PieceStream records each Write call
 * separately, so a test can check that every line goes out as one write. The last case saves,
 * reloads and saves again to check the round trip.
 */
#include <gtest/gtest.h>

#include "creator/xml/xml_lib.h"
#include "tests/support/case_names.h"
#include "xml_test_support.h"

using namespace qbcd;
using qbcd_test::LoadText;
using qbcd_test::MessageOf;

namespace {

// Records every write as one piece.
class PieceStream : public TMemoryStream {
 public:
  // Keeps a copy of each buffer before passing it on, so the number of pieces equals the number of
  // Write calls the writer made.
  int64_t Write(const void* buffer, int64_t count) override {
    pieces.emplace_back(static_cast<const char*>(buffer), static_cast<size_t>(count));
    return TMemoryStream::Write(buffer, count);
  }
  std::vector<std::string> pieces;
};

class Writer : public testing::Test {
 protected:
  // EXPECT_TRUE rather than ASSERT_TRUE, because an ASSERT cannot be used in a helper that returns
  // a reference; a failed load still marks the test as failed.
  TXMLNode& Load(const std::string& text) {
    EXPECT_TRUE(LoadText(document_, text));
    return *document_.RootNode();
  }
  // No document is passed: the node's save picks up the settings of the document it was loaded
  // into, which FollowsTheLayoutSettings relies on.
  static std::string Save(const TXMLNode& node) {
    TMemoryStream stream;
    node.SaveToStream(stream);
    return stream.DataString();
  }
  TXMLLib document_;
};

TEST_F(Writer, WritesTheFiveLineExample) {
  TXMLNode& root = Load("<root><first kind=\"a\">value</first><second/></root>");
  PieceStream stream;
  root.SaveToStream(stream);
  EXPECT_EQ(stream.DataString(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
            "<root>\r\n"
            "  <first kind=\"a\">value</first>\r\n"
            "  <second />\r\n"
            "</root>\r\n");
  // Five lines give five writes: the declaration, the opening tag of root, one line for each
  // child, and the closing tag.
  EXPECT_EQ(stream.pieces.size(), 5u);
}

TEST_F(Writer, FollowsTheLayoutSettings) {
  TXMLNode& root = Load("<r><c><d/></c></r>");
  document_.Config().WriteDeclaration = false;
  document_.Config().ExpandEmptyNodes = true;
  document_.Config().IndentSize = 4;
  // With IndentSize 4, c sits at 4 spaces and d at 8; ExpandEmptyNodes writes <d></d> in place of
  // <d />.
  EXPECT_EQ(Save(root), "<r>\r\n    <c>\r\n        <d></d>\r\n    </c>\r\n</r>\r\n");
}

TEST_F(Writer, AChildIsWrittenAtItsOwnLevelWithoutDeclaration) {
  TXMLNode& root = Load("<r><c><d>x</d></c></r>");
  // A node that is not the root is indented by its depth (d is two levels below r, so 2 × 2 = 4
  // spaces), and no declaration is written even though WriteDeclaration is still on.
  EXPECT_EQ(Save(*root.GetNodeByPath("c/d", nsRaise, -1)), "    <d>x</d>\r\n");
}

TEST_F(Writer, TheDefaultAdapterWritesNoEncoding) {
  TXMLNode& root = Load("<?xml version=\"1.0\" encoding=\"\"?><r/>");
  // An empty encoding in the loaded declaration leaves the default adapter in place, and its
  // declaration has no encoding attribute.
  EXPECT_EQ(Save(root), "<?xml version=\"1.0\" ?>\r\n<r />\r\n");
}

TEST_F(Writer, AValueBesideChildrenIsLost) {
  // The text of r is dropped because r has a child element; only the child is written.
  EXPECT_EQ(Save(Load("<r>text<c/></r>")), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<r>\r\n  <c />\r\n</r>\r\n");
}

TEST_F(Writer, RootAttributesNeedTheSetting) {
  TXMLNode& root = Load("<r a=\"1\"/>");
  document_.Config().WriteDeclaration = false;
  // With the setting off, the attribute a is read but not written.
  EXPECT_EQ(Save(root), "<r />\r\n");
  document_.Config().AllowRootAttributes = true;
  EXPECT_EQ(Save(root), "<r a=\"1\" />\r\n");
}

struct WrittenValueCase {
  const char* name;
  std::string value;
  bool cdata;
  std::string written;
};

class WrittenValues : public Writer, public testing::WithParamInterface<WrittenValueCase> {};

TEST_P(WrittenValues, AreEscapedOrWrittenAsCData) {
  TXMLNode& c = *Load("<r><c/></r>").Nodes().GetNodeByIndex(0);
  c.Value().SetAsString(GetParam().value);
  c.Value().SetCData(GetParam().cdata);
  // c is one level deep, so the expected line carries two spaces of indent.
  EXPECT_EQ(Save(c), "  <c>" + GetParam().written + "</c>\r\n");
}

// A tab or a CRLF forces CDATA even when cdata is false, while a lone LF stays plain text. Inside
// CDATA, ]]> is escaped as ]]&gt; and < is kept as it is. A single byte above 0x7F is written as a
// two-byte UTF-8 sequence, whether as text or inside CDATA.
INSTANTIATE_TEST_SUITE_P(
    Texts, WrittenValues,
    testing::Values(WrittenValueCase{"TabNeedsCdata", "a\tb", false, "<![CDATA[a\tb]]>"},
                    WrittenValueCase{"CrLfNeedsCdata", "a\r\nb", false, "<![CDATA[a\r\nb]]>"},
                    WrittenValueCase{"LoneLineFeedStaysText", "a\nb", false, "a\nb"},
                    WrittenValueCase{"MarkupCharsAreEscaped", "1 < 2 & \"x\"", false, "1 &lt; 2 &amp; &quot;x&quot;"},
                    WrittenValueCase{"CdataEndIsEscaped", "x]]>y<", true, "<![CDATA[x]]&gt;y<]]>"},
                    WrittenValueCase{"Latin1BecomesUtf8", "caf\xE9", false, "caf\xC3\xA9"},
                    WrittenValueCase{"Latin1BecomesUtf8InCdata", "caf\xE9", true, "<![CDATA[caf\xC3\xA9]]>"}),
    qbcd_test::CaseName());

TEST_F(Writer, AttributesAreEscapedNamesAreNot) {
  TXMLNode& c = *Load("<r><c/></r>").Nodes().GetNodeByIndex(0);
  c.Attributes().Add("k", "say \"hi\" & <bye>");
  c.Attributes().Add("n", "caf\xE9");
  // Attribute values also escape > and quotes, which element text leaves alone in these cases; the
  // names k and n are written unchanged, and the pairs are joined by one space.
  EXPECT_EQ(c.Attributes().GetText(c.Adapter()), "k=\"say &quot;hi&quot; &amp; &lt;bye&gt;\" n=\"caf\xC3\xA9\"");
}

TEST_F(Writer, CommentsAreOnePieceEach) {
  TXMLNode& root = Load("<!--one\r\ntwo--><r><!-- c --><c/></r>");
  document_.Config().WriteDeclaration = false;
  PieceStream stream;
  root.SaveToStream(stream);
  // With no declaration, the writes are: the top-level comment, the opening tag of r, the inner
  // comment, c, and the closing tag of r. The writer adds a space inside each comment marker and
  // keeps the CRLF of the comment text.
  ASSERT_EQ(stream.pieces.size(), 5u);
  EXPECT_EQ(stream.pieces[0], "<!-- one\r\ntwo -->\r\n");
  EXPECT_EQ(stream.pieces[2], "  <!-- c -->\r\n");
}

TEST_F(Writer, AnEmptyNameRaisesAfterWhatWasWritten) {
  TXMLNode& root = Load("<r><a/><b/></r>");
  root.Nodes().GetNodeByIndex(1)->SetName("");
  TMemoryStream stream;
  EXPECT_EQ(MessageOf<EXMLNodeNameInvalid>([&] { root.SaveToStream(stream); }), "node name can not be empty!");
  // Nothing is taken back: the declaration, the opening tag of r and a were already in the stream
  // when the empty name of b threw, and the closing tag of r never came.
  EXPECT_EQ(stream.DataString(), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<r>\r\n  <a />\r\n");
}

TEST_F(Writer, WhatIsWrittenReadsBack) {
  TXMLNode& root = Load(
      "<!--note--><r><a k=\"&quot;q&quot; &amp;\">x &lt; y</a><b><![CDATA[p]]&gt;q\tr]]></b><c>caf\xC3\xA9</c></r>");
  const std::string first = Save(root);
  TXMLLib again;
  ASSERT_TRUE(LoadText(again, first));
  // The second save must equal the first, so one read and write cycle changes nothing more.
  EXPECT_EQ(Save(*again.RootNode()), first);
  TXMLNode& b = *again.RootNode()->GetNodeByPath("b", nsRaise, -1);
  // Reading the CDATA back turns ]]&gt; into ]]> again and keeps the tab.
  EXPECT_EQ(b.Value().AsString(), "p]]>q\tr");
  EXPECT_TRUE(b.Value().CData());
  EXPECT_EQ(again.RootNode()->GetNodeByPath("a", nsRaise, -1)->Attributes().GetAttributeByName("k")->Value().AsString(),
            "\"q\" &");
  // The two UTF-8 bytes in the source come back as the single byte of "caf\xE9": text is held as
  // Latin-1 and converted only when written.
  EXPECT_EQ(again.RootNode()->GetNodeByPath("c", nsRaise, -1)->Value().AsString(), "caf\xE9");
}

}  // namespace
