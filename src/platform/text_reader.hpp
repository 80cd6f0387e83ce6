// The rules of the program's text files: lines end with CR LF (a bare LF, as Linux editors
// write, is taken as a line end too), a byte 26 ends the file, and whole numbers are read the
// DOS way. Reading works over the bytes of a whole file; writing builds the bytes of lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zuduzer {

class TextReader {
 public:
  explicit TextReader(std::string_view bytes);

  // The next line without its line end (CR LF, LF or CR); an empty text once the file has ended.
  std::string ReadLine();
  // The next whole number: blanks and line ends skipped, then the run of characters above 32,
  // taken as an optional sign and decimal digits or "$" and hexadecimal digits, kept to its low
  // 16 bits; the rest of its line is skipped. The end of the file reads 0; a run that is not a
  // number reads 0, and so does every later value.
  int16_t ReadNumber();
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  // Whether the last ReadNumber found the file ended.
  bool Ended() const { return ended_; }
  // The first run that was not a number (empty while none was met).
  const std::string& BadRun() const { return badRun_; }
  // Whether the last number read fitted in 16 bits as written (else its low 16 bits were kept).
  bool Fitted() const { return fits_; }

 private:
  void SkipLineEnd();

  std::string bytes_;
  size_t pos_ = 0;
  bool failed_ = false;
  bool ended_ = false;
  bool fits_ = true;
  std::string badRun_;
};

// Adds a line and its CR LF to the text of a file being written.
void AppendLine(std::string& text, std::string_view line);

}  // namespace zuduzer
