#pragma once
// The console dialogue of both programs: messages on standard output, and
// answers from standard input through one buffer of our own, so that
// formatted answers and single keys never disagree about where the input
// stands.
//
// On a terminal a single key is read at once, without Enter. From a pipe or a
// file every answer stands on its own line: a single key is the first
// character of the next line (an empty line is the Enter key) and the rest of
// that line is dropped.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console {

enum class AnswerStatus { ok, notANumber, endOfInput };

template <typename T>
struct Answer {
  AnswerStatus status = AnswerStatus::endOfInput;
  T value{};
};

inline constexpr char kEnterKey = '\r';

// The longest answer word read: a name no longer than the system's longest
// path, a number of any sensible length. A longer word ends the input, as
// do more blanks than this before a word, or a rest of a line longer than
// this after an answer: no read of the console goes on for ever.
inline constexpr std::size_t kLongestAnswer = 4096;

// What the later asks of one question may read in all, after an unusable
// answer: a person who answers wrongly a few times never comes near it, an
// endless stream of wrong answers (yes x) meets it at once.
inline constexpr std::size_t kAnswersAskedAgain = 4096;

class Console {
 public:
  // The process's standard input and output.
  static Console standard();
  // Standard error, for the one message that cannot go to standard output:
  // that standard output failed. It reads no answers.
  static Console standardError();
  // Answers from memory, output collected in memory (see output()).
  static Console scripted(std::string answers);

  // Prints text exactly as given.
  void print(std::string_view text);
  // Prints a printf-style message.
  template <typename... Args>
  void say(const char* format, Args... args) {
    char text[512];
    const int length = std::snprintf(text, sizeof text, format, args...);
    if (length > 0)
      print(std::string_view(text, std::min(static_cast<std::size_t>(length), sizeof text - 1)));
  }
  void flush();
  // Flushes the output and says whether everything printed so far reached
  // it: 0, or the system's error number of the first write that failed.
  // Standard output is buffered, so a failed write shows only here; a run
  // asks before it puts its file in place.
  int flushedOutputError();
  // At a terminal, ends the last line printed with a new line if it has
  // none, so that the shell's prompt starts a line of its own. Pipes and
  // files get exactly what was printed.
  void endLastLine();

  // "%e": a floating-point number, as single precision.
  Answer<float> readFloat();
  // "%d": a decimal integer at full width; values beyond the range of
  // long long saturate, so any range check still refuses them.
  Answer<long long> readInteger();
  // "%s": one word delimited by white space; nullopt at end of input, or
  // when the word is longer than kLongestAnswer.
  std::optional<std::string> readWord();
  // "%c": the next character, white space included; nullopt at end of input.
  std::optional<char> readChar();
  // One key press; Enter is kEnterKey. nullopt at end of input (on a
  // terminal, Ctrl-D). Ctrl-C at a terminal ends the run as SIGINT does.
  std::optional<char> readKey(bool echo);

  // Drops the rest of the current input line (after an unreadable answer);
  // false when the line runs on past kLongestAnswer bytes, which ends the
  // input as a too-long answer does.
  bool dropLine();

  // A question asked again after an unusable answer: from its second ask
  // the bytes read are added up, and past kAnswersAskedAgain the input ends
  // as a too-long answer ends it. askAgain() comes before each later ask;
  // endQuestion() once the question is settled, so that the next one starts
  // afresh, its first ask bounded as every answer is.
  void askAgain();
  void endQuestion();

  // From now on every read meets the end of input: standard input is the
  // file the run works on, so it holds no answers.
  void endInput();
  // Whether the input ended because an answer ran past kLongestAnswer: a
  // word that long, as many blanks before a word, or a line whose rest to
  // be dropped is that long. The run then ends as at the end of input.
  bool answerWasTooLong() const { return answerTooLong_; }

  // The collected output of a scripted console.
  const std::string& output() const { return captured_; }
  bool outputIsTerminal() const { return outputIsTerminal_; }

 private:
  Console() = default;
  bool fill();  // reads more input; false at its end
  std::optional<char> peek();
  std::optional<std::string> readToken();
  std::optional<char> readTerminalKey(bool echo);
  void endTooLong();  // an answer ran past its bound: the input ends
  bool take();        // the next byte is read; false when that ends the input

  int inputFd_ = -1;  // -1: answers come from memory only
  bool inputIsTerminal_ = false;
  bool outputIsTerminal_ = false;
  std::FILE* out_ = nullptr;  // nullptr: output is captured
  int outputError_ = 0;       // the first failed write's error number
  std::string captured_;
  char lastPrinted_ = '\n';  // nothing printed yet counts as a line's end
  std::vector<char> input_;
  std::size_t pos_ = 0;
  bool atLineStart_ = true;
  bool answerTooLong_ = false;
  std::optional<std::size_t> readAskedAgain_;  // by a question's later asks; none at its first
};

// Prints the progress line "Lines remaining = %3d.\r" of a row pass.
void printProgress(Console& console, int rowsLeft);

// Prints a message whose "%s" stands for a name (a file's), piece by piece, so
// that no name is too long for it. A message without "%s" is printed as it
// stands.
void printNamed(Console& console, std::string_view message, std::string_view name);
// The same for a message with two "%s": first fills the first, second the
// second.
void printNamed(Console& console, std::string_view message, std::string_view first, std::string_view second);

// A switch argument's value: the low 8 bits of its leading decimal number,
// after optional blanks and a sign (0 when it has no digits), so 257 counts
// as 1 and "1x" as 1.
std::uint8_t switchArgument(std::string_view argument);

// The message on standard error when standard output failed, for the
// system's reason, where no file of the run is in question.
inline constexpr char kOutputFailedMessage[] = "standard output failed (%s).\n";

// Says on standard error, for the system's reason error, that standard
// output failed; false, saying nothing, when error is 0.
bool reportOutputFailure(int error);

// The message for an answer that never came.
inline constexpr char kEndOfInputMessage[] = "\n Input ended before an answer was given, sorry!";

// What a run says when a piped image could not be copied: the folder, then
// the system's reason.
inline constexpr char kPipedCopyMessage[] = "\n can't copy the piped image into %s (%s).";

}  // namespace console
