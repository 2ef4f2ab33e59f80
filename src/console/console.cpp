/*
 * Reads answers from a terminal, a stream or a script, and writes text to a stream or into memory.
 * Input goes through input_, where pos_ marks the first unread byte: peek looks at it, calling
 * fill when the buffer is used up, and take moves past it. The readers for words, numbers and keys
 * are built on these, and atLineStart_ tells readKey whether an earlier answer left part of its
 * line behind. Failed writes do not interrupt the caller; the first error stays in outputError_
 * until flushedOutputError is asked for it.
 */
#include "console/console.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/terminal.h"
#include "platform/text_output.h"

namespace console {

namespace {

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

Console Console::standard() {
  Console console;
  console.inputFd_ = platform::kStandardInput;
  console.inputIsTerminal_ = platform::isTerminal(platform::kStandardInput);
  console.outputIsTerminal_ = platform::isTerminal(platform::kStandardOutput);
  console.out_ = stdout;
  return console;
}

Console Console::standardError() {
  Console console;
  console.outputIsTerminal_ = platform::isTerminal(platform::kStandardError);
  console.out_ = stderr;
  return console;
}

Console Console::scripted(std::string answers) {
  Console console;
  console.input_.assign(answers.begin(), answers.end());
  return console;
}

void Console::print(std::string_view text) {
  // Kept for endLastLine, which has to know whether the cursor stands on an unfinished line.
  if (!text.empty()) lastPrinted_ = text.back();
  if (out_ == nullptr) {
    captured_.append(text);
    return;
  }
  // A short write counts as a failure. Only the first error is kept, since later ones tend to be
  // its consequences.
  if (platform::writeText(out_, text) != text.size() && outputError_ == 0) outputError_ = errno;
}

void Console::flush() {
  if (out_ != nullptr && std::fflush(out_) != 0 && outputError_ == 0) outputError_ = errno;
}

int Console::flushedOutputError() {
  flush();
  // A stream may hold its error without a number for it.
  if (outputError_ == 0 && out_ != nullptr && std::ferror(out_) != 0) outputError_ = EIO;
  return outputError_;
}

void Console::endLastLine() {
  // Only a terminal gets the extra new line; redirected output keeps exactly the bytes printed.
  if (outputIsTerminal_ && lastPrinted_ != '\n') print("\n");
  flush();
}

// Discards unread bytes as well as the descriptor, so every later peek finds the end of input.
void Console::endInput() {
  inputFd_ = -1;
  inputIsTerminal_ = false;
  input_.clear();
  pos_ = 0;
}

bool Console::fill() {
  if (inputFd_ < 0) return false;
  // The read may wait for the user, so a prompt still in the stream's buffer has to appear first.
  flush();
  // Drop what has been read, keep what has not.
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(pos_));
  pos_ = 0;
  char block[4096];
  const std::ptrdiff_t got = platform::readSome(inputFd_, block);
  if (got <= 0) return false;
  input_.insert(input_.end(), block, block + got);
  return true;
}

std::optional<char> Console::peek() {
  if (pos_ == input_.size() && !fill()) return std::nullopt;
  return input_[pos_];
}

// The readers return the same empty result here as at a plain end of input; answerTooLong_ is what
// tells the two apart.
void Console::endTooLong() {
  answerTooLong_ = true;
  endInput();
}

// Every byte an answer takes passes here, so that a question asked again
// counts all it reads, blanks and dropped lines included.
bool Console::take() {
  // Unset until askAgain, so a first attempt is bounded only by the reader's own limit. Afterwards
  // the count runs across all attempts until endQuestion, and the byte that meets a full count is
  // not taken.
  if (readAskedAgain_) {
    if (*readAskedAgain_ == kAnswersAskedAgain) {
      endTooLong();
      return false;
    }
    ++*readAskedAgain_;
  }
  ++pos_;
  return true;
}

void Console::askAgain() {
  // A repeated call must not restart the count, or endless wrong answers would never reach the
  // bound.
  if (!readAskedAgain_) readAskedAgain_ = 0;
}

void Console::endQuestion() { readAskedAgain_.reset(); }

std::optional<std::string> Console::readToken() {
  flush();
  // Blank lines and spaces before the word count towards the same bound as
  // the word: an endless run of them (yes '') holds no answer either.
  for (std::size_t skipped = 0;; ++skipped) {
    const auto c = peek();
    if (!c) return std::nullopt;
    if (!isBlank(*c)) break;
    if (skipped == kLongestAnswer) {
      endTooLong();
      return std::nullopt;
    }
    atLineStart_ = *c == '\n';
    if (!take()) return std::nullopt;
  }
  std::string token;
  // The blank that ends the word stays unread, so dropLine can still find the end of this line.
  for (auto c = peek(); c && !isBlank(*c); c = peek()) {
    if (token.size() == kLongestAnswer) {
      // A word without end (a stream of zeros, a runaway script) could
      // never be read whole, and asking again would meet more of it.
      endTooLong();
      return std::nullopt;
    }
    if (!take()) return std::nullopt;
    token.push_back(*c);
  }
  atLineStart_ = false;
  return token;
}

bool Console::dropLine() {
  for (std::size_t dropped = 0;; ++dropped) {
    const auto c = peek();
    // Input that ends without a new line still counts as a dropped line; false is kept for the
    // bounds.
    if (!c) break;
    // The line's end is looked for as far as an answer may reach, its
    // new line included, and no further.
    if (dropped == kLongestAnswer + 1) {
      endTooLong();
      return false;
    }
    if (!take()) return false;
    if (*c == '\n') break;
  }
  atLineStart_ = true;
  return true;
}

Answer<float> Console::readFloat() {
  const auto token = readToken();
  if (!token) return {AnswerStatus::endOfInput, 0.0f};
  std::string_view digits = *token;
  // from_chars accepts a leading minus but not a plus.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole word must be used up: "1,5" stops at the comma and is refused, and the rest of its
  // line goes too, so the next attempt starts afresh.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
    if (!dropLine()) return {AnswerStatus::endOfInput, 0.0f};
    return {AnswerStatus::notANumber, 0.0f};
  }
  return {AnswerStatus::ok, static_cast<float>(value)};
}

Answer<long long> Console::readInteger() {
  const auto token = readToken();
  if (!token) return {AnswerStatus::endOfInput, 0};
  std::string_view digits = *token;
  bool negative = false;
  if (digits.starts_with('+') || digits.starts_with('-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  const bool allDigits = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  if (!allDigits) {
    if (!dropLine()) return {AnswerStatus::endOfInput, 0};
    return {AnswerStatus::notANumber, 0};
  }
  constexpr long long kLargest = std::numeric_limits<long long>::max();
  long long value = 0;
  for (const char c : digits) {
    const int digit = c - '0';
    // Holds at the largest value instead of overflowing: 922337203685477580 followed by 7 gives
    // that value exactly, followed by 8 it is held there. Further digits change nothing, and the
    // negated result always fits.
    value = value > (kLargest - digit) / 10 ? kLargest : value * 10 + digit;
  }
  return {AnswerStatus::ok, negative ? -value : value};
}

std::optional<std::string> Console::readWord() { return readToken(); }

std::optional<char> Console::readChar() {
  flush();
  const auto c = peek();
  if (!c || !take()) return std::nullopt;
  atLineStart_ = *c == '\n';
  return c;
}

std::optional<char> Console::readKey(bool echo) {
  flush();
  // Whatever an earlier answer left on its line is not part of this one.
  if (!atLineStart_) {
    // dropLine could wait here for a new line not yet typed, so only bytes already in the buffer
    // are discarded.
    if (inputIsTerminal_) {
      input_.erase(input_.begin() + static_cast<std::ptrdiff_t>(pos_), input_.end());
      atLineStart_ = true;
    } else if (!dropLine()) {
      return std::nullopt;
    }
  }
  if (inputIsTerminal_ && pos_ == input_.size()) return readTerminalKey(echo);
  const auto c = peek();
  if (!c) return std::nullopt;
  // An empty line answers as the Enter key, and its new line is taken so that the next question
  // does not see it.
  if (*c == '\n') return take() ? std::optional<char>(kEnterKey) : std::nullopt;
  // The character was only peeked at, so this drops it with the rest of its line: "yes" answers y.
  if (!dropLine()) return std::nullopt;
  return c;
}

std::optional<char> Console::readTerminalKey(bool echo) {
  // Goes past the buffer and take, so these keys do not count towards the bound on repeated
  // questions.
  const std::optional<char> key = platform::readOneKey(inputFd_, echo);
  if (key && *key == '\n') return kEnterKey;
  return key;
}

// Reads like atoi, reduced to a byte: leading blanks and one sign are accepted, the first other
// character ends the number, and no digits give 0. So "2x" gives 2, "258" also 2, and "-1" 255.
std::uint8_t switchArgument(std::string_view argument) {
  std::size_t i = 0;
  while (i < argument.size() && isBlank(argument[i])) ++i;
  bool negative = false;
  if (i < argument.size() && (argument[i] == '+' || argument[i] == '-')) negative = argument[i++] == '-';
  unsigned low = 0;  // the value modulo 256, exact however long the digits
  for (; i < argument.size() && std::isdigit(static_cast<unsigned char>(argument[i])) != 0; ++i)
    low = (low * 10 + static_cast<unsigned>(argument[i] - '0')) & 0xFFu;
  return static_cast<std::uint8_t>(negative ? (256 - low) & 0xFFu : low);
}

// It is printed once per row, so the number is formatted here rather than
// through printf.
void printProgress(Console& console, int rowsLeft) {
  constexpr std::string_view kPrefix = "Lines remaining = ";
  constexpr std::size_t kWidth = 3;
  char digits[16];  // the number backwards
  std::size_t count = 0;
  long long value = rowsLeft;
  const bool negative = value < 0;
  // Negated as a long long, since the lowest int has no positive counterpart in int.
  if (negative) value = -value;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (negative) digits[count++] = '-';
  char text[kPrefix.size() + sizeof digits + kWidth + 2];
  std::size_t length = kPrefix.copy(text, kPrefix.size());
  // Padding keeps the line's length from 100 to 99, so the shorter number covers the longer one.
  for (std::size_t pad = count; pad < kWidth; ++pad) text[length++] = ' ';
  while (count > 0) text[length++] = digits[--count];
  text[length++] = '.';
  // Returns to the line's start without leaving it, so the next count overwrites this one.
  text[length++] = '\r';
  console.print(std::string_view(text, length));
}

void printNamed(Console& console, std::string_view message, std::string_view name) {
  const auto gap = message.find("%s");
  if (gap == std::string_view::npos) {
    console.print(message);
    return;
  }
  console.print(message.substr(0, gap));
  // The name is printed as it stands, so a %s inside it is not taken for a gap.
  console.print(name);
  console.print(message.substr(gap + 2));
}

void printNamed(Console& console, std::string_view message, std::string_view first, std::string_view second) {
  // The message must hold two gaps. It is cut just before the second: "a %s b %s" becomes "a %s b
  // " and "%s", each with one gap to fill.
  const auto gap = message.find("%s", message.find("%s") + 2);
  printNamed(console, message.substr(0, gap), first);
  printNamed(console, message.substr(gap), second);
}

// Takes an errno value, 0 meaning no failure; true tells the caller that the run has failed.
bool reportOutputFailure(int error) {
  if (error == 0) return false;
  Console errors = Console::standardError();
  printNamed(errors, kOutputFailedMessage, std::strerror(error));
  errors.flush();
  return true;
}

}  // namespace console
