// The reading rules of the program's text files, over the bytes of a whole file: lines end with
// CR LF, a byte 26 ends the file, and whole numbers are read the DOS way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zuduzer {

class TextReader {
 public:
  explicit TextReader(std::string_view bytes);

  // The next line without its line end; an empty text once the file has ended.
  std::string ReadLine();
  // The next whole number: blanks and line ends skipped, then the run of characters above 32,
  // taken as an optional sign and decimal digits or "$" and hexadecimal digits, kept to its low
  // 16 bits; the rest of its line is skipped. The end of the file reads 0; a run that is not a
  // number reads 0, and so does every later value.
  int16_t ReadNumber();
  bool AtEnd() const { return pos_ >= bytes_.size(); }

 private:
  std::string bytes_;
  size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace zuduzer
