/*
 * Tests TStringAdapter, the global registry of adapter classes that it chooses from by name, and
 * the UTF-8 adapter. FindAdapter looks a name up among the registered classes, ignoring case, and
 * raises ESAWrongEncodingException for a name it does not know. SetEncoding trims the name for the
 * lookup but keeps it as given. Decode replaces character references and Encode writes them back,
 * while raw mode leaves text alone. Because the registry is shared, the test that empties it
 * registers the standard adapters again before it ends.
 */
#include "creator/xml/str_adapter.h"

#include <gtest/gtest.h>

#include "tests/support/case_names.h"
#include "xml_test_support.h"

using namespace qbcd;
using qbcd_test::MessageOf;

namespace {

TEST(FindAdapter, ChoosesByNameIgnoringCase) {
  EXPECT_EQ(TStringAdapter::FindAdapter("utf-8", nullptr)->EncodingName(), "UTF-8");
  // The empty name finds the default adapter, whose EncodingName is also empty.
  EXPECT_EQ(TStringAdapter::FindAdapter("", nullptr)->EncodingName(), "");
  EXPECT_TRUE(TStringAdapter::IsSupported("Utf-8"));
  // The lookup ignores case but not spelling, so "UTF8" without the hyphen is not known.
  EXPECT_FALSE(TStringAdapter::IsSupported("UTF8"));
}

TEST(FindAdapter, UnknownNamesRaise) {
  for (const char* name : {"UTF8", "ISO-8859-1"})
    EXPECT_EQ(MessageOf<ESAWrongEncodingException>([&] { TStringAdapter::FindAdapter(name, nullptr); }),
              std::string("Requested encoding type is unkown/unsupported (") + name + ")!");
}

TEST(Registry, KeepsOrderAndListsEachClassOnce) {
  // Once the registry is cleared, even the empty name is unknown, so the default adapter is found
  // only through registration like any other.
  TStringAdapter::UnregisterAll();
  EXPECT_FALSE(TStringAdapter::IsSupported("UTF-8"));
  EXPECT_THROW(TStringAdapter::FindAdapter("", nullptr), ESAWrongEncodingException);
  // The default class is registered before the standard set and again after it, and both names are
  // still found.
  TStringAdapter::RegisterAdapter(TDefaultAdapter::Class);
  TStringAdapter::RegisterStandardAdapters();
  TStringAdapter::RegisterAdapter(TDefaultAdapter::Class);
  EXPECT_EQ(TStringAdapter::FindAdapter("", nullptr)->EncodingName(), "");
  EXPECT_EQ(TStringAdapter::FindAdapter("UTF-8", nullptr)->EncodingName(), "UTF-8");
  // Restores the shared registry for the tests that run later.
  TStringAdapter::UnregisterAll();
  TStringAdapter::RegisterStandardAdapters();
}

TEST(SetEncoding, TrimsTheNameButKeepsItAsGiven) {
  TStringAdapter adapter("", nullptr);
  // The lookup uses the trimmed name, while Encoding keeps the spaces.
  adapter.SetEncoding("  UTF-8 ");
  EXPECT_EQ(adapter.Encoding(), "  UTF-8 ");
  EXPECT_EQ(adapter.Adapter()->EncodingName(), "UTF-8");
}

TEST(SetEncoding, FailureLeavesNoAdapterAndTheOldName) {
  TStringAdapter adapter("UTF-8", nullptr);
  // The message carries the trimmed name. The adapter is cleared but the old name is kept, and a
  // raw Decode with no adapter then returns the bytes unchanged.
  EXPECT_EQ(MessageOf<ESAWrongEncodingException>([&] { adapter.SetEncoding(" latin1 "); }),
            "Requested encoding type is unkown/unsupported (latin1)!");
  EXPECT_EQ(adapter.Adapter(), nullptr);
  EXPECT_EQ(adapter.Encoding(), "UTF-8");
  EXPECT_EQ(adapter.Decode("\xC3\xA9", true), "\xC3\xA9");
}

TEST(SetOptions, AreGivenOnce) {
  TStringAdapterOptions first, second;
  TStringAdapter adapter("UTF-8", nullptr);
  // The second SetOptions is ignored, and the first options are also the ones the adapter holds.
  adapter.SetOptions(&first);
  adapter.SetOptions(&second);
  EXPECT_EQ(adapter.Options(), &first);
  EXPECT_EQ(adapter.Adapter()->Options, &first);
}

struct DecodeCase {
  const char* name;
  const char* text;
  const char* expected;
};

class DefaultDecode : public testing::TestWithParam<DecodeCase> {};

// The ten references are five named ones and five decimal ones for the same characters. Decoding
// runs in one pass, so "&amp;lt;" gives "&lt;". Other letter case, hex or zero-padded numbers, and
// unterminated references all stay as written. A bare '&' stays, and the reference right after it
// is still replaced.
TEST_P(DefaultDecode, ReplacesTheTenReferencesOnly) {
  TStringAdapter adapter("", nullptr);
  EXPECT_EQ(adapter.Decode(GetParam().text, false), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    References, DefaultDecode,
    testing::Values(DecodeCase{"Quote", "&quot;&#34;", "\"\""}, DecodeCase{"Apostrophe", "&apos;&#39;", "''"},
                    DecodeCase{"Ampersand", "&amp;&#38;", "&&"}, DecodeCase{"LessThan", "&lt;&#60;", "<<"},
                    DecodeCase{"GreaterThan", "&gt;&#62;", ">>"}, DecodeCase{"DecodedOnlyOnce", "&amp;lt;", "&lt;"},
                    DecodeCase{"OtherLetterCaseStays", "&LT;&Amp;", "&LT;&Amp;"},
                    DecodeCase{"OtherNumberFormsStay", "&#x3C;&#061;", "&#x3C;&#061;"},
                    DecodeCase{"UnterminatedStays", "a & b &lt", "a & b &lt"},
                    DecodeCase{"AmpersandBeforeAReference", "&&lt;", "&<"}),
    qbcd_test::CaseName());

TEST(Decode, RawKeepsReferences) {
  TStringAdapter adapter("", nullptr);
  EXPECT_EQ(adapter.Decode("&lt;", true), "&lt;");
}

// Even the '&' of an existing reference is escaped, and raw mode returns the text unchanged.
TEST(Encode, EscapesTheFiveCharactersAgain) {
  TStringAdapter adapter("", nullptr);
  EXPECT_EQ(adapter.Encode("<a \"b\" 'c'> &lt;", false), "&lt;a &quot;b&quot; &apos;c&apos;&gt; &amp;lt;");
  EXPECT_EQ(adapter.Encode("<&>", true), "<&>");
}

struct Utf8Case {
  const char* name;
  std::string encoded;
  std::string ansi;
};

class Utf8Decode : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Decode, YieldsOneCharacterPerSequence) {
  TUTF_8Adapter adapter(nullptr);
  EXPECT_EQ(adapter.ToAnsi(GetParam().encoded), GetParam().ansi);
}

// Characters that do not fit in one byte become a space, and a four-byte sequence gives one space
// followed by the next character. A three-byte sequence cut short gives a space, while a lone
// two-byte lead at the end still yields one byte.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Decode,
    testing::Values(Utf8Case{"Ascii", "plain", "plain"}, Utf8Case{"TwoBytesInLatin1", "\xC3\xA9", "\xE9"},
                    Utf8Case{"ThreeBytesBeyondLatin1", "\xE2\x82\xAC", " "},
                    Utf8Case{"TwoBytesBeyondLatin1", "\xC5\x93", " "}, Utf8Case{"FourBytes", "\xF0\x9F\x98\x80x", " x"},
                    Utf8Case{"LeadByteAtTheEnd", "a\xC3", "a\xC0"}, Utf8Case{"SequenceCutShort", "\xE2\x82", " "},
                    Utf8Case{"LowestTwoByteCharacter", "\xC2\x80", "\x80"},
                    // continuation bytes are taken as they come
                    Utf8Case{"ContinuationIsNotChecked", "\xC3\x41", std::string(1, '\xC1')}),
    qbcd_test::CaseName());

TEST(Utf8Decode, IllegalLeadBytesRaise) {
  TUTF_8Adapter adapter(nullptr);
  // A byte that cannot start a sequence raises an exception, and the byte itself appears in the
  // message.
  for (unsigned char lead : {0x80, 0xBF, 0xF8, 0xFF}) {
    const std::string text = std::string("ok") + static_cast<char>(lead);
    EXPECT_EQ(MessageOf<ESAIllegalCharacterException>([&] { adapter.ToAnsi(text); }),
              std::string("illegal character \"") + static_cast<char>(lead) + "\" found!");
  }
}

// With IgnoreIllegalChars set, the two bad bytes are dropped and the valid sequence after them is
// still decoded.
TEST(Utf8Decode, IgnoreIllegalCharsDropsTheByte) {
  TStringAdapterOptions options;
  options.IgnoreIllegalChars = true;
  TUTF_8Adapter adapter(&options);
  EXPECT_EQ(adapter.ToAnsi("a\x80"
                           "b\xFF\xC3\xA9"),
            "ab\xE9");
}

// Each byte is written as its own code point, e.g. 0xFF becomes the two bytes C3 BF.
TEST(Utf8Encode, WritesBytesAsCodePoints) {
  TUTF_8Adapter adapter(nullptr);
  EXPECT_EQ(adapter.FromAnsi("\x80"), "\xC2\x80");
  EXPECT_EQ(adapter.FromAnsi("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(adapter.FromAnsi("\xFF"), "\xC3\xBF");
}

TEST(Utf8, RoundTripsEveryByte) {
  TStringAdapter adapter("UTF-8", nullptr);
  std::string all;
  // Starts at 1, so the round trip covers every byte except zero.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(adapter.Decode(adapter.Encode(all, false), false), all);
}

}  // namespace
