// Every pass's bytes, pinned: the SHA-256 of each output for the bundled
// sample scan and a small bundled 256-colour image. Any change to a rule
// that decides output bytes changes one of these. A deliberate change of a
// rule updates the digests in the same commit and says why; the digests
// are those sha256sum prints for the files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/dialogue.h"
#include "support/pcx_fixture.h"
#include "support/program_runner.h"
#include "support/sha256.h"

namespace {

namespace fs = std::filesystem;

// The step's file, or its standard output when empty.
struct Step {
  const char* what;
  const char* program;
  std::vector<std::string> args;
  std::string answers;
  std::string digested;
  const char* sha256;
};

// In order, in one directory: switch 1 reads the settings file that
// tonalog 1 left, and tonalog 2 adds to it.
const char* const kTonarix = TONARIX_PATH;
const char* const kTonalog = TONALOG_PATH;
const std::string kSettings = dialogue::kSettingsName;
const std::vector<Step> kSteps = {
    {"direct, gamma 1.5",
     kTonarix,
     {"scan.pcx", "out"},
     "1.5\n0\n",
     "out.pcx",
     "e056da2ea5971731791f0af195fa4d7975b67caf5cbfb199b609f3d1cf229b3e"},
    {"direct, gamma 2.2, brightness -40",
     kTonarix,
     {"scan.pcx", "out"},
     "2.2\n-40\n",
     "out.pcx",
     "ae9e36c6d8f10c77a22b0722220de23d94006b9ed64c49090bc8b91a758d5d33"},
    {"switch 0",
     kTonarix,
     {"scan.pcx", "out", "0"},
     "",
     "out.pcx",
     "af46b40fac0488f727d1af209b6814cea87e88d79dc3f4d2a8b6bb169abee64c"},
    {"tonalog 1, chart",
     kTonalog,
     {"scan.pcx", "1"},
     "",
     "",
     "65c4127cb281dc7a5289c405cd8f82fa51e6c327675a2f09eacc2ce20e0cad08"},
    {"tonalog 1, settings",
     nullptr,
     {},
     "",
     kSettings,
     "2d4cd2705ce5891f2354d023876de7b0b72b867809e657be989500d819c36459"},
    {"switch 1",
     kTonarix,
     {"scan.pcx", "out", "1"},
     "",
     "out.pcx",
     "363da26d56e59b532411627f31342d89ef177a446dc482d24bd9831429d1ea43"},
    {"tonalog 2, chart",
     kTonalog,
     {"scan.pcx", "2"},
     "",
     "",
     "72df8ebc75e7870a99d6b3a04580a706f4725cebbf896f9b6e3b4a981046a663"},
    {"tonalog 2, settings",
     nullptr,
     {},
     "",
     kSettings,
     "9dee888631c54c668430b76fb022ea4b0b8676e4376e139cc035d8c09dfa7d16"},
    {"N, contrast 8",
     kTonarix,
     {"colour.pcx", "out"},
     "N\n8\n",
     "out.pcx",
     "331654a6dee5f86bebb5320a1d2f6c2fe6b9bc99dc644d9451998d66259d2de8"},
    {"N, contrast 32",
     kTonarix,
     {"colour.pcx", "out"},
     "N\n32\n",
     "out.pcx",
     "c7601501f0ef21a5fbe67a024b54b51e1a43844401ec077faf3d4cfe2295ca39"},
    {"H, contrast 8",
     kTonarix,
     {"colour.pcx", "out"},
     "H\n8\n",
     "out.pcx",
     "a2c5300eb620ae14d10be0fb0543382663572f808396b19e58d6dba7dfb7f3ff"},
    {"H, contrast 32",
     kTonarix,
     {"colour.pcx", "out"},
     "H\n32\n",
     "out.pcx",
     "c4c7a64eb739330119ea578a0eb3e1205a30accf9c5c630b9f29ac878424b4a4"},
    {"Q, contrast 8",
     kTonarix,
     {"colour.pcx", "out"},
     "Q\n8\n",
     "out.pcx",
     "5c7fec0fc8d41a19fe470bea6c40c65541567cafbf27162316629c472bad1cca"},
    {"Q, contrast 32",
     kTonarix,
     {"colour.pcx", "out"},
     "Q\n32\n",
     "out.pcx",
     "8358a29a0a5811ccdcdba1e29bddc5d0c19d88779b3a80c1a36cc3e3c367b114"},
    {"E, contrast 8",
     kTonarix,
     {"colour.pcx", "out"},
     "E\n8\n",
     "out.pcx",
     "a0310952afba467d6da5f9d724c617ad3a52feec3a6d1417b91a3128c262ca4b"},
    {"E, contrast 32",
     kTonarix,
     {"colour.pcx", "out"},
     "E\n32\n",
     "out.pcx",
     "ca95eaa5a42ddd182e688dc194fe73216ff3646290a02cbc8e6141d966632900"},
};

TEST(PinnedOutputs, EveryPassGivesItsStoredDigest) {
  fixture::TempDir dir;
  fs::copy_file(fs::path(SAMPLE_SCAN), dir / "scan.pcx");
  fs::copy_file(fs::path(TEST_DATA_DIR) / "pinned" / "colour-120x90.pcx", dir / "colour.pcx");
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    std::string output;
    if (step.program != nullptr) {
      fs::remove(dir / "out.pcx");
      const fixture::RunResult result =
          fixture::runProgram(step.program, step.args, step.answers, dir.path());
      ASSERT_EQ(result.status, 0) << result.errors;
      output = result.output;
    }
    const fixture::Bytes bytes = step.digested.empty() ? fixture::Bytes(output.begin(), output.end())
                                                       : fixture::readFile(dir / step.digested);
    EXPECT_EQ(fixture::sha256Hex(bytes), step.sha256);
  }
}

// The digest itself, on the standard test strings.
TEST(PinnedOutputs, Sha256OfKnownStrings) {
  const auto digest = [](const std::string& text) {
    return fixture::sha256Hex(fixture::Bytes(text.begin(), text.end()));
  };
  EXPECT_EQ(digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

}  // namespace
