// The pieces of a reproducible build with logic of their own: the epoch as the variable gives it,
// its other forms, and the checksums and lines written beside the outputs.
#include "creator/kit/reproducible.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "creator/kit/checksum.h"

namespace {

// The variable as a shell sets it; "" unsets it. The Windows C runtime has no setenv.
void SetEpochVariable(const char* value) {
#ifdef _WIN32
  _putenv_s(reproducible::kEpochVariable, value);
#else
  // An empty value unsets the variable, which matches Windows, where a variable cannot be empty.
  if (*value == '\0')
    unsetenv(reproducible::kEpochVariable);
  else
    setenv(reproducible::kEpochVariable, value, 1);
#endif
}

struct EpochCase {
  const char* Name;
  const char* Text;
  int64_t Expected;
};

class EpochAccepted : public testing::TestWithParam<EpochCase> {};

// Plain decimal digits are accepted, leading zeros included, up to the last second of the year
// 9999.
TEST_P(EpochAccepted, ReadsTheSeconds) {
  EXPECT_EQ(reproducible::ParseEpoch(GetParam().Text), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Epochs, EpochAccepted,
                         testing::Values(EpochCase{"Zero", "0", 0}, EpochCase{"Typical", "1700000000", 1700000000},
                                         EpochCase{"LeadingZeros", "0000042", 42},
                                         EpochCase{"LastSecondOf9999", "253402300799", 253402300799}),
                         [](const auto& c) { return std::string(c.param.Name); });

class EpochRefused : public testing::TestWithParam<std::pair<const char*, const char*>> {};

// Each refusal throws EBadEpoch. Its message quotes the rejected text in single quotes and says a
// whole number is expected. Signs, fractions, spaces, date text, values past 9999 and digit
// strings too long for any integer type are all refused.
TEST_P(EpochRefused, SaysWhatTheVariableTakes) {
  try {
    reproducible::ParseEpoch(GetParam().second);
    // Reached only if ParseEpoch returned instead of throwing.
    FAIL() << "accepted '" << GetParam().second << "'";
  } catch (const reproducible::EBadEpoch& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("SOURCE_DATE_EPOCH is '" + std::string(GetParam().second) + "'"), std::string::npos)
        << message;
    EXPECT_NE(message.find("whole number"), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(Epochs, EpochRefused,
                         testing::Values(std::pair{"Word", "yesterday"}, std::pair{"Negative", "-5"},
                                         std::pair{"Fraction", "1700000000.5"}, std::pair{"Spaces", " 17"},
                                         std::pair{"DateText", "2024-01-01"}, std::pair{"After9999", "253402300800"},
                                         std::pair{"TooLongForAnyNumber", "99999999999999999999999"}),
                         [](const auto& c) { return std::string(c.param.first); });

class EpochVariable : public testing::Test {
 protected:
  // Each test leaves the variable unset, so the process environment does not carry over into later
  // tests.
  void TearDown() override { SetEpochVariable(""); }
};

TEST_F(EpochVariable, UnsetOrEmptyMeansAnOrdinaryBuild) {
  SetEpochVariable("");
  // An unset variable gives a result that tests false, which marks an ordinary build.
  EXPECT_FALSE(reproducible::SourceDateEpoch());
#ifndef _WIN32  // Windows has no empty variables: setting one to "" removes it.
  setenv(reproducible::kEpochVariable, "", 1);
  EXPECT_FALSE(reproducible::SourceDateEpoch());
#endif
}

TEST_F(EpochVariable, SetIsReadAndANonNumberIsAnError) {
  SetEpochVariable("1234567890");
  EXPECT_EQ(reproducible::SourceDateEpoch(), 1234567890);
  SetEpochVariable("now");
  // A value that is set but is not a number is not treated as unset: it throws.
  EXPECT_THROW(reproducible::SourceDateEpoch(), reproducible::EBadEpoch);
}

// FileTimeOf counts 100-nanosecond ticks from the start of 1601. Epoch 0 gives the fixed offset,
// and one second later adds 10,000,000.
TEST(EpochForms, FileTimeCountsFrom1601) {
  EXPECT_EQ(reproducible::FileTimeOf(0), 116444736000000000ULL);
  EXPECT_EQ(reproducible::FileTimeOf(1), 116444736010000000ULL);
}

// Seconds become UTC YYYYMMDD-HHMMSS; the third case lands on a leap day.
TEST(EpochForms, BuildIdIsTheUtcDateAndTime) {
  EXPECT_EQ(reproducible::BuildIdOf(0), "19700101-000000");
  EXPECT_EQ(reproducible::BuildIdOf(1700000000), "20231114-221320");
  EXPECT_EQ(reproducible::BuildIdOf(951868799), "20000229-235959");
}

// Input text and its expected SHA-256 in lower-case hex.
struct DigestCase {
  const char* Name;
  // A std::string, so the long inputs of one repeated character can be built in place.
  std::string Text;
  const char* Digest;
};

class Sha256Digest : public testing::TestWithParam<DigestCase> {};

TEST_P(Sha256Digest, MatchesTheStandardVectors) {
  EXPECT_EQ(checksum::Sha256Hex(GetParam().Text), GetParam().Digest);
}

// Lengths around the 55/56/64-byte padding edges, where a wrong padding shows first.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha256Digest,
    testing::Values(DigestCase{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                    DigestCase{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                    DigestCase{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
                    DigestCase{"OneBlockExactly", std::string(64, 'a'),
                               "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
                    DigestCase{"FiftyFive", std::string(55, 'a'),
                               "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
                    DigestCase{"FiftySix", std::string(56, 'a'),
                               "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
                    DigestCase{"MillionA", std::string(1000000, 'a'),
                               "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const auto& c) { return std::string(c.param.Name); });

// For a missing file the result tests false, rather than being the empty input's digest.
TEST(FileChecksum, IsTheDigestOfTheContentAndNothingForAMissingFile) {
  const auto file = std::filesystem::path(testing::TempDir()) / "qbcd-checksum-test.bin";
  std::ofstream(file, std::ios::binary) << "abc";
  EXPECT_EQ(checksum::FileSha256Hex(file.string()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  std::filesystem::remove(file);
  EXPECT_FALSE(checksum::FileSha256Hex(file.string()));
}

// Two spaces separate the digest from the name, as in sha256sum's text output. Backslashes in the
// name are doubled and a newline is written as \n.
TEST(ChecksumLine, HasSha256sumsForm) {
  EXPECT_EQ(checksum::ChecksumLine("ab12", "QuarnyBootCD.iso"), "ab12  QuarnyBootCD.iso");
  // sha256sum marks a name it had to escape with a backslash in front of the digest.
  EXPECT_EQ(checksum::ChecksumLine("ab12", "odd\\name\n.iso"), "\\ab12  odd\\\\name\\n.iso");
}

}  // namespace
