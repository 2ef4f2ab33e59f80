#include "console/console.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using console::AnswerStatus;
using console::Console;

TEST(Console, NumbersAreWholeWordsAtFullWidth) {
  struct Case {
    const char* input;
    AnswerStatus status;
    long long value;
  };
  // A number too large for long long is held at the maximum and still counts as ok. Input of
  // nothing but white space is the end of input, not a bad number.
  const Case cases[] = {
      {"42\n", AnswerStatus::ok, 42},
      {"  -100\n", AnswerStatus::ok, -100},
      {"+7\n", AnswerStatus::ok, 7},
      {"65586\n", AnswerStatus::ok, 65586},  // no 16-bit wrap
      {"99999999999999999999999\n", AnswerStatus::ok, std::numeric_limits<long long>::max()},
      {"12abc\n", AnswerStatus::notANumber, 0},
      {"-\n", AnswerStatus::notANumber, 0},
      {"", AnswerStatus::endOfInput, 0},
      {"\n\n  \n", AnswerStatus::endOfInput, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Console console = Console::scripted(c.input);
    const auto answer = console.readInteger();
    EXPECT_EQ(answer.status, c.status);
    if (c.status == AnswerStatus::ok) {
      EXPECT_EQ(answer.value, c.value);
    }
  }
}

TEST(Console, FloatsParseWithoutTheLocale) {
  struct Case {
    const char* input;
    AnswerStatus status;
    float value;
  };
  const Case cases[] = {
      {"1.5\n", AnswerStatus::ok, 1.5f},
      {"2\n", AnswerStatus::ok, 2.0f},
      {"+1.8e0\n", AnswerStatus::ok, 1.8f},
      {"-1\n", AnswerStatus::ok, -1.0f},
      {"1,5\n", AnswerStatus::notANumber, 0},
      {"abc\n", AnswerStatus::notANumber, 0},
      {"", AnswerStatus::endOfInput, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Console console = Console::scripted(c.input);
    const auto answer = console.readFloat();
    EXPECT_EQ(answer.status, c.status);
    if (c.status == AnswerStatus::ok) {
      EXPECT_EQ(answer.value, c.value);
    }
  }
}

TEST(Console, UnreadableAnswerDropsItsLineOnly) {
  // The failed read at "x" must take the 5 along with it; if it dropped just the word, the second
  // read would return 5 instead of 7.
  Console console = Console::scripted("x 5\n7\n");
  EXPECT_EQ(console.readInteger().status, AnswerStatus::notANumber);
  EXPECT_EQ(console.readInteger().value, 7);
}

TEST(Console, KeyIsTheFirstCharacterOfTheNextLine) {
  // After "%s" the rest of the name's line is not the key; the key's own
  // line is dropped after its first character; an empty line is Enter.
  Console console = Console::scripted("scan.pcx\nyes please\n\nN\nnext\n");
  EXPECT_EQ(console.readWord(), "scan.pcx");
  EXPECT_EQ(console.readKey(true), 'y');
  EXPECT_EQ(console.readKey(true), console::kEnterKey);
  EXPECT_EQ(console.readKey(true), 'N');
  EXPECT_EQ(console.readWord(), "next");
  EXPECT_EQ(console.readKey(true), std::nullopt);
}

TEST(Console, CharacterReadTakesWhiteSpaceToo) {
  // readInteger skips the newline left after 'q' to reach the 8, but leaves the one after the 8,
  // which the next readChar returns.
  Console console = Console::scripted("\nq\n8\n");
  EXPECT_EQ(console.readChar(), '\n');
  EXPECT_EQ(console.readChar(), 'q');
  EXPECT_EQ(console.readInteger().value, 8);
  EXPECT_EQ(console.readChar(), '\n');
  EXPECT_EQ(console.readChar(), std::nullopt);
}

// Asks for a number as the programs' questions do, again after an answer
// that is not one; the status that settles the question.
AnswerStatus askForNumber(Console& console, long long& value) {
  for (bool again = false;; again = true) {
    if (again) console.askAgain();
    const auto answer = console.readInteger();
    if (answer.status != AnswerStatus::notANumber) {
      console.endQuestion();
      value = answer.value;
      return answer.status;
    }
  }
}

TEST(Console, AQuestionAskedAgainReadsItsBudgetInAllThenEnds) {
  const auto times = [](const std::string& text, std::size_t count) {
    std::string all;
    for (std::size_t i = 0; i < count; ++i) all += text;
    return all;
  };
  // The first ask's word may be as long as any answer and costs the later
  // asks nothing; they then share 4096 bytes, "x\n" by "x\n", so that the
  // first question's 77 is the 4096th byte; the second question counts
  // afresh, and its 8 would be the 4097th.
  Console console = Console::scripted(std::string(console::kLongestAnswer, 'x') + "\n" + times("x\n", 2047) +
                                      "77\nx" + times("\nx", 2048) + "\n8\n");
  long long value = 0;
  EXPECT_EQ(askForNumber(console, value), AnswerStatus::ok);
  EXPECT_EQ(value, 77);
  EXPECT_EQ(askForNumber(console, value), AnswerStatus::endOfInput);
  EXPECT_TRUE(console.answerWasTooLong());
}

TEST(Console, SwitchArgumentKeepsTheLow8BitsOfItsLeadingNumber) {
  struct Case {
    const char* argument;
    int value;
  };
  // 257 is 256 + 1 and -255 is -256 + 1, so both keep 1. The last argument is 2^64 + 1: its low
  // bits must survive although it does not fit in 64 bits, where holding it at a maximum would
  // lose them.
  const Case cases[] = {{"1", 1},
                        {"0", 0},
                        {"257", 1},
                        {"1x", 1},
                        {"abc", 0},
                        {" 2", 2},
                        {"-255", 1},
                        {"+3", 3},
                        {"", 0},
                        {"18446744073709551617", 1}};
  for (const auto& c : cases) EXPECT_EQ(console::switchArgument(c.argument), c.value) << c.argument;
}

TEST(Console, ScriptedOutputIsKeptVerbatim) {
  Console console = Console::scripted("");
  console.print("\nabc");
  console.say("Lines remaining = %3d.\r", 7);
  EXPECT_EQ(console.output(), "\nabcLines remaining =   7.\r");
}

}  // namespace

namespace {

TEST(Console, ProgressLineIsFormattedAsPrintfWouldIt) {
  // The range crosses each change of width around the three-character minimum: padded below 100,
  // exact at -10 and 100, wider from 1000 up and from -100 down.
  for (int rows = -2000; rows <= 70000; ++rows) {
    Console console = Console::scripted("");
    console::printProgress(console, rows);
    // The longest line has 18 characters of text, 5 of number, the period, the carriage return and
    // the ending zero, 26 in all.
    char expected[40];
    std::snprintf(expected, sizeof expected, "Lines remaining = %3d.\r", rows);
    ASSERT_EQ(console.output(), expected) << rows;
  }
}

}  // namespace
